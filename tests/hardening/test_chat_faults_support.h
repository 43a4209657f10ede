#pragma once

// What every chat fault scenario checks at its end: the window still answers its events, the
// process did not grow without bound, and the player was told of the loss exactly once.
#include "app/main_window.h"
#include "chat/chat_session.h"
#include "support/form_controls.h"
#include "support/headless_dialogs.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace chatfaults {

const QString LostText = QStringLiteral("Lost the connection to the chat server: ");
const QString UnreachableText = QStringLiteral("Could not reach the chat server ");
const QString ClosedBeforeWelcomeText =
    QStringLiteral("The chat server closed the connection before its welcome");

using testsupport::MemoryIsMeasurable;
using testsupport::residentBytes;

// Milliseconds until a zero-time timer posted now fires; -1 when it does not within limitMs.
inline qint64 eventLoopDelayMs(int limitMs = 3000)
{
    QElapsedTimer clock;
    clock.start();
    qint64 firedAfter = -1;
    QTimer::singleShot(0, qApp, [&] { firedAfter = clock.elapsed(); });
    (void)QTest::qWaitFor([&] { return firedAfter >= 0; }, limitMs);
    return firedAfter;
}

// A timer posted by the scenario itself, while it runs; it tells how late it fired.
class LatencyProbe {
public:
    explicit LatencyProbe(int intervalMs = 20)
    {
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.elapsed();
            if (m_last >= 0 && now - m_last > m_worstGapMs)
                m_worstGapMs = now - m_last;
            m_last = now;
            ++m_fired;
        });
        m_clock.start();
        m_timer.start();
    }
    // The longest time between two firings, in milliseconds.
    qint64 worstGapMs() const { return m_worstGapMs; }
    int fired() const { return m_fired; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_worstGapMs = 0;
    int m_fired = 0;
};

// How many times the player was told the chat server is gone or could not be reached: lost
// connections are said in the transcript, failed ones (closed before the welcome too) in a message
// box.
inline qsizetype lossReports(const testsupport::FormControls &form)
{
    qsizetype reports = form.chatTranscript().count(LostText);
    for (const dialogs::ShownMessage &message : dialogs::shownMessages())
        if (message.text.startsWith(UnreachableText) ||
            message.text.startsWith(ClosedBeforeWelcomeText))
            ++reports;
    return reports;
}

// The lobby as the player finds it after a loss: settings frame back, panel usable.
inline bool lobbyReadyToConnect(const testsupport::FormControls &form)
{
    return !form.fraIRC->isHidden() && form.fraLobby->isEnabled() &&
           form.cmdIRCConnect->isEnabled() && !form.TimerLazy->isActive();
}

// A window with its own program folder, watched from SetUp on: its event delays and memory.
class ChatFaultTest : public ::testing::Test {
protected:
    static constexpr qint64 MaxEventGapMs = 1500;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        window = std::make_unique<frmMain>(folder.path());
        form.emplace(*window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        residentBefore = residentBytes();
        latency = std::make_unique<LatencyProbe>();
    }

    void TearDown() override
    {
        latency.reset();
        form.reset();
        window.reset();
    }

    void useServer(const QString &address)
    {
        ASSERT_TRUE(testsupport::writeFile(folder.filePath(QStringLiteral("settings.ini")),
                                           "IRCServer=" + address.toUtf8() + "\r\n"));
        // Empty, as the program comes.
        ASSERT_TRUE(testsupport::writeFile(folder.filePath(QStringLiteral("ips.txt")), ""));
    }

    // Types the nickname, presses Connect and waits until the socket is connected or has failed.
    void pressConnect(const QString &nick = QStringLiteral("ace"))
    {
        form->txtIRCNick->setText(nick);
        form->cmdIRCConnect->click();
        EXPECT_TRUE(form->connectAttemptEnded());
    }

    bool welcomed(int timeoutMs = 10000)
    {
        return QTest::qWaitFor(
            [this] {
                return form->lblStatus->text() ==
                       QLatin1String("Connected to AfterNET IRC Server.");
            },
            timeoutMs);
    }

    // True once the status line tells of a lost or failed connection.
    bool lossShown(int timeoutMs = 10000)
    {
        return QTest::qWaitFor(
            [this] {
                const QString status = form->lblStatus->text();
                return status.startsWith(LostText) || status.startsWith(UnreachableText) ||
                       status.startsWith(ClosedBeforeWelcomeText);
            },
            timeoutMs);
    }

    // The end of every scenario: the loss told once (and still once a while later, when any
    // late socket event has come and gone), the lobby ready for Connect, the window answering,
    // and memory not run away.
    void expectRecoveredFromOneLoss(qsizetype reportsBefore = 0)
    {
        QTest::qWait(300);
        EXPECT_EQ(lossReports(*form) - reportsBefore, 1)
            << form->chatTranscript().right(400).toStdString();
        EXPECT_TRUE(lobbyReadyToConnect(*form));
        EXPECT_EQ(form->chatSocketState(), QAbstractSocket::UnconnectedState);
        expectHealthy();
    }

    void expectHealthy()
    {
        const qint64 delay = eventLoopDelayMs();
        EXPECT_GE(delay, 0) << "a posted timer never fired";
        EXPECT_LT(delay, MaxEventGapMs);
        EXPECT_GT(latency->fired(), 0);
        EXPECT_LT(latency->worstGapMs(), MaxEventGapMs);
        if (MemoryIsMeasurable && residentBefore > 0) {
            const qint64 growth = residentBytes() - residentBefore;
            EXPECT_LT(growth, maxGrowthBytes) << "resident memory grew by " << growth << " bytes";
        }
    }

    QTemporaryDir folder;
    dialogs::ScopedHeadless headless;
    std::unique_ptr<frmMain> window;
    // The window's controls by object name, found once it is built.
    std::optional<testsupport::FormControls> form;
    qint64 residentBefore = -1;
    qint64 maxGrowthBytes = 16LL * 1024 * 1024;
    std::unique_ptr<LatencyProbe> latency;
};

} // namespace chatfaults
