#pragma once

#include "app/main_window.h"
#include "game/settings_file.h"
#include "support/form_controls.h"
#include "support/headless_dialogs.h"
#include "support/qt_printers.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace gametest {

// True when permission bits stop this process from writing a file (not so for root).
inline bool permissionBitsBlockWrites(const QString &folder)
{
    const QString probe = QDir(folder).filePath(QStringLiteral("probe-read-only"));
    testsupport::writeFile(probe, "x");
    QFile::setPermissions(probe, QFileDevice::ReadOwner);
    QFile file(probe);
    const bool blocked = !file.open(QIODevice::WriteOnly | QIODevice::Append);
    file.close();
    QFile::setPermissions(probe, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(probe);
    return blocked;
}

// A window over a program folder of its own, with the dialogs answering from the test.
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(programFolder));
        savedCurrent = QDir::currentPath();
    }

    void TearDown() override { QDir::setCurrent(savedCurrent); }

    QString path(const QString &name) const { return dir.filePath(name); }
    void writeSettings(const QByteArray &bytes)
    {
        ASSERT_TRUE(testsupport::writeFile(settingsFile(), bytes));
    }
    QByteArray settingsBytes() const { return testsupport::readFile(settingsFile()); }
    QString settingsFile() const { return settings::filePath(programFolder); }
    QString status() const { return form.lblStatus->text(); }

    // The one message shown was the error box with this text, and the status line repeats it.
    void expectOnlyError(const QString &text) const
    {
        const QList<dialogs::ShownMessage> shown = dialogs::shownMessages();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.at(0).title, "Error");
        EXPECT_EQ(shown.at(0).text, text);
        EXPECT_EQ(shown.at(0).icon, dialogs::Icon::None);
        EXPECT_EQ(status(), text);
    }

    // Declared before the window, so the folder and the dialogs stay the test's until it has gone.
    QTemporaryDir dir;
    QString programFolder = dir.filePath(QStringLiteral("program"));
    dialogs::ScopedHeadless headless;
    QString savedCurrent;
    frmMain window{programFolder};
    testsupport::FormControls form{window};
};

} // namespace gametest
