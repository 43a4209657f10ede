// The text caret's rest after the player has left the keyboard alone.
#include "app/caret_rest.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(CaretRest, StillAfterIdleBlinksAgainOnInput)
{
    QLineEdit box;
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.setFocus();
    const int blink = QApplication::cursorFlashTime();
    ASSERT_GT(blink, 0);
    {
        CaretRest rest(nullptr, 50);
        QTRY_COMPARE(QApplication::cursorFlashTime(), 0);

        QTest::keyClick(&box, Qt::Key_A);
        EXPECT_EQ(QApplication::cursorFlashTime(), blink);
        EXPECT_EQ(box.text(), QStringLiteral("a")); // the key still reaches the box

        QTRY_COMPARE(QApplication::cursorFlashTime(), 0); // idle again
        QTest::mouseClick(&box, Qt::LeftButton);
        EXPECT_EQ(QApplication::cursorFlashTime(), blink);
        QTRY_COMPARE(QApplication::cursorFlashTime(), 0);
    }
    EXPECT_EQ(QApplication::cursorFlashTime(), blink); // gone, it leaves the desktop's blink
}

} // namespace
