// The text box that TranscriptView keeps in step with the chat transcript.
#include "app/transcript_view.h"
#include "chat/transcript.h"
#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

using chat::Transcript;

const QString Initial = QStringLiteral("txtChat\r\n");
constexpr qsizetype Cap = Transcript::MaxCharacters;

// The box's text as the transcript's view holds it: each block as it is, followed by "\n".
QString shownInBox(const QPlainTextEdit &box)
{
    QString text;
    for (QTextBlock block = box.document()->firstBlock(); block.isValid(); block = block.next())
        text += block.text() + u'\n';
    return text;
}

// The text box shows what the model holds, one block per line, however the cap cuts and however
// many appends it catches up with at once, and never holds more blocks than the model has lines.
TEST(TranscriptView, CatchesUpWithTheModel)
{
    QPlainTextEdit box;
    box.setReadOnly(true);
    Transcript transcript(Initial);
    int updates = 0;
    TranscriptView view(transcript, &box, [&] { ++updates; });
    EXPECT_EQ(box.toPlainText(), QStringLiteral("txtChat"));

    QString reference = Initial;
    int sinceUpdate = 0;
    for (int i = 0; i < 1500; ++i) {
        // Lengths that make the cap fall everywhere: mid-line, on a CR, between CR and LF.
        QString line = QString(1 + i * 37 % 301, QChar(u'a' + i % 26));
        QString stored = line;
        if (i % 50 == 7) {
            line = QStringLiteral("inner\nbreak");
            stored = QStringLiteral("inner\u240abreak"); // the LF as its picture
        }
        if (i % 90 == 11)
            stored = line = QString(); // empty lines, which a box's appends could fill
        if (i > 1000)
            stored = line = QString(i % 3 ? 4000 : 12000, u'L'); // a few lines fill the whole cap
        if (i > 1000 && i % 97 == 0) // a line the box shows as empty, and it alone
            stored = line = QString(12000, QChar::ParagraphSeparator);
        transcript.display(line.isEmpty() ? QStringLiteral(" ") : line);
        reference += stored + QStringLiteral("\r\n");
        if (reference.size() > Cap)
            reference = reference.right(Cap);
        ASSERT_EQ(transcript.text(), reference) << "after append " << i;
        // Catch up after 1, 2, ... 60 appends in turn.
        if (++sinceUpdate >= 1 + i % 61) {
            sinceUpdate = 0;
            view.updateView();
            ASSERT_EQ(shownInBox(box), transcript.shownText()) << "after append " << i;
            ASSERT_EQ(box.maximumBlockCount(), box.blockCount()) << "after append " << i;
        }
    }
    view.updateView();
    EXPECT_EQ(shownInBox(box), transcript.shownText());
    EXPECT_GT(updates, 20);
}

// A character that the box would take for a block break stays in the model but not in the box,
// so the box keeps one block per line and its front is cut where the cap cuts the model. CR and
// LF never get that far: the model holds their pictures, which the box shows as they are.
struct BreakCase {
    const char *name;
    QChar character;
    QChar stored;  // what the model holds of it
    QString inBox; // and what the box shows
};

void PrintTo(const BreakCase &breakCase, std::ostream *os)
{
    *os << breakCase.name;
}

class BlockBreak : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BlockBreak, KeepsOneBlockPerLine)
{
    QPlainTextEdit box;
    Transcript transcript(Initial);
    TranscriptView view(transcript, &box);
    const QString inside = QStringLiteral("a") + GetParam().character + QStringLiteral("b");
    for (int i = 0; i < 3000; ++i) {
        EXPECT_TRUE(transcript.display(inside + QString::number(i)));
        if (i % 7 == 0)
            view.updateView();
    }
    view.updateView();
    const QString stored = QStringLiteral("a") + GetParam().stored + QStringLiteral("b2999\r\n");
    EXPECT_TRUE(transcript.text().endsWith(stored));
    EXPECT_EQ(box.blockCount(), transcript.shownText().count(u'\n'));
    EXPECT_LE(box.document()->characterCount(), Cap);
    EXPECT_EQ(box.document()->lastBlock().text(),
              QStringLiteral("a") + GetParam().inBox + QStringLiteral("b2999"));
}

INSTANTIATE_TEST_SUITE_P(
    Characters, BlockBreak,
    ::testing::Values(BreakCase{"Lf", u'\n', QChar(0x240a), QChar(0x240a)},
                      BreakCase{"Cr", u'\r', QChar(0x240d), QChar(0x240d)},
                      BreakCase{"ParagraphSeparator", QChar(0x2029), QChar(0x2029), {}},
                      BreakCase{"BeginningOfFrame", QChar(0xfdd0), QChar(0xfdd0), {}},
                      BreakCase{"EndOfFrame", QChar(0xfdd1), QChar(0xfdd1), {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The box catches up by itself on the next turn of the event loop, once for a burst.
TEST(TranscriptView, CatchesUpOnTheEventLoop)
{
    QPlainTextEdit box;
    Transcript transcript(Initial);
    int updates = 0;
    TranscriptView view(transcript, &box, [&] { ++updates; });
    for (int i = 0; i < 500; ++i)
        transcript.display(QStringLiteral("line %1").arg(i));
    EXPECT_TRUE(QTest::qWaitFor([&] { return updates == 1; }, 5000));
    EXPECT_EQ(shownInBox(box), transcript.shownText());
    EXPECT_EQ(box.document()->lastBlock().text(), QStringLiteral("line 499"));
    EXPECT_FALSE(transcript.display(QStringLiteral("\r\n")));
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 1); // nothing to catch up with
}

// A line after a quiet spell shows on the next turn of the event loop; lines that keep coming
// are gathered into at most one catch-up a frame, each showing every line that came before it.
TEST(TranscriptView, CatchesUpAtMostOnceAFrame)
{
    QPlainTextEdit box;
    Transcript transcript(Initial);
    QElapsedTimer clock;
    QList<qint64> catchUps;
    QString lastFed;
    TranscriptView view(transcript, &box, [&] {
        catchUps.append(clock.elapsed());
        EXPECT_EQ(box.document()->lastBlock().text(), lastFed);
    });
    clock.start();

    lastFed = QStringLiteral("after quiet");
    transcript.display(lastFed);
    QCoreApplication::processEvents();
    ASSERT_EQ(catchUps.size(), 1);

    constexpr int FeedMs = 600;
    for (int i = 0; clock.elapsed() < FeedMs; ++i) {
        lastFed = QStringLiteral("line %1").arg(i);
        transcript.display(lastFed);
        QTest::qWait(2);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownInBox(box) == transcript.shownText(); }));
    ASSERT_GE(catchUps.size(), 3);
    EXPECT_LE(catchUps.size(), FeedMs / TranscriptView::CatchUpMs + 3);
    // Told from the ends of the catch-ups, whose lengths vary, and a coarse timer may fire up to
    // 5 % early: the typical gap is a frame.
    QList<qint64> gaps;
    for (qsizetype i = 2; i < catchUps.size(); ++i)
        gaps.append(catchUps[i] - catchUps[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    EXPECT_GE(gaps[gaps.size() / 2], TranscriptView::CatchUpMs * 9 / 10);
}

// After each catch-up the box shows what the same box painted afresh shows, whether it follows
// the end or the player has scrolled back, where the same line stays at the top however the cap
// cuts the front, and once back at the end it follows again, its caret on the last line.
TEST(TranscriptView, FollowsTheEndUntilScrolledBack)
{
    QWidget window;
    window.resize(620, 420);
    auto *box = new QPlainTextEdit(&window);
    box->setReadOnly(true);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setGeometry(8, 16, 576, 382);
    Transcript transcript(Initial);
    TranscriptView view(transcript, box);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const auto shown = [&] {
        QCoreApplication::processEvents();
        return window.windowHandle()
            ->screen()
            ->grabWindow(window.winId(), box->x(), box->y(), box->width(), box->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto topLine = [box] { return box->cursorForPosition(QPoint(4, 4)).block().text(); };
    const auto lastLineInView = [box] {
        return box->cursorForPosition(QPoint(4, box->viewport()->height() - 4)).block() ==
               box->document()->lastBlock();
    };
    const int TopRows = box->frameWidth() + box->fontMetrics().descent();
    QScrollBar *bar = box->verticalScrollBar();
    for (int step = 0; step < 120; ++step) {
        if (step == 60) {
            for (int i = 0; i < 7; ++i)
                bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        }
        if (step == 75) // up to the first line, which the cuts at the front keep changing
            bar->triggerAction(QAbstractSlider::SliderToMinimum);
        if (step == 90)
            bar->triggerAction(QAbstractSlider::SliderToMaximum);
        // Lines of one to several rows, with accents and descenders, that make the cap cut the
        // front mid-line; now and then one that pushes out many lines at once.
        for (int i = 0; i <= step % 3; ++i)
            transcript.display(QStringLiteral("pilot%1: yes, gag me, Çąę Åÿ %2")
                                   .arg(step)
                                   .arg(QString(step % 20 == 13 ? 2500 : step * 37 % 160, u'g')));
        const QString topBefore = topLine();
        view.updateView();
        // Below the top rows: the box moves the pixels of the line above its view with the rest,
        // and the last row of that line's descenders may stay there, where a fresh paint, which
        // starts at the first line in view, leaves it out.
        const auto belowTop = [&](const QImage &image) {
            return image.copy(0, TopRows, image.width(), image.height() - TopRows);
        };
        const QImage onScreen = belowTop(shown());
        const QImage fresh = belowTop(box->grab().toImage().convertToFormat(QImage::Format_RGB32));
        ASSERT_EQ(onScreen, fresh) << "after catch-up " << step;
        ASSERT_EQ(shownInBox(*box), transcript.shownText()) << "after catch-up " << step;
        if (step >= 60 && step < 75) { // scrolled back: the same line stays at the top
            ASSERT_EQ(topLine(), topBefore) << "after catch-up " << step;
            ASSERT_FALSE(lastLineInView()) << "after catch-up " << step;
        }
        if (step < 60 || step >= 90) {
            ASSERT_TRUE(lastLineInView()) << "after catch-up " << step;
            ASSERT_TRUE(box->textCursor().atEnd()) << "after catch-up " << step;
        }
    }
    EXPECT_EQ(transcript.text().size(), Cap);
}

} // namespace
