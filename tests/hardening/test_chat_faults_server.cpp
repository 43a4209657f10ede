// The chat lobby when the real IRC server goes away: killed while the lobby waits for the
// connection, after the welcome, in the middle of a scan, and started again.
#include "support/irc_server.h"
#include "test_chat_faults_support.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTcpSocket>

namespace {

using chatfaults::ChatFaultTest;
using chatfaults::LostText;
using testsupport::IrcClient;

constexpr int ServerByte = 60; // inspircd on 127.0.0.60, the other player on 127.0.0.160

class ChatServerFaultTest : public testsupport::SuiteIrcServerTest<ServerByte, ChatFaultTest> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ensureServerRunning()) << server->output().toStdString();
        ChatFaultTest::SetUp();
        useServer(server->address());
    }
};

// When, inside the connect wait, the server dies.
enum class KillPoint { BeforeTheConnectEvent, RightAfterTheConnectEvent };

class KilledInsideTheConnectWait : public ChatServerFaultTest,
                                   public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KilledInsideTheConnectWait, EndsTheWaitAndTellsOnce)
{
    QMetaObject::Connection killer;
    if (GetParam() == KillPoint::BeforeTheConnectEvent) {
        // The first thing the wait's event loop runs.
        QTimer::singleShot(0, window.get(), [] { server->stop(); });
    } else {
        killer = QObject::connect(
            form->chatSession, &chat::ChatSession::connected, window.get(), [] { server->stop(); },
            Qt::QueuedConnection);
    }
    pressConnect();
    ASSERT_TRUE(QTest::qWaitFor([] { return !server->isRunning(); }, 5000));
    ASSERT_TRUE(lossShown()) << form->lblStatus->text().toStdString();
    expectRecoveredFromOneLoss();

    // Connect works again once the server is back.
    ASSERT_TRUE(server->start()) << server->output().toStdString();
    QObject::disconnect(killer);
    pressConnect();
    EXPECT_TRUE(welcomed());
    EXPECT_EQ(chatfaults::lossReports(*form), 1);
}

INSTANTIATE_TEST_SUITE_P(ChatFaults, KilledInsideTheConnectWait,
                         ::testing::Values(KillPoint::BeforeTheConnectEvent,
                                           KillPoint::RightAfterTheConnectEvent),
                         [](const ::testing::TestParamInfo<KillPoint> &info) {
                             return info.param == KillPoint::BeforeTheConnectEvent
                                        ? "BeforeTheConnectEvent"
                                        : "RightAfterTheConnectEvent";
                         });

// Killed after the welcome, started again, reconnected, killed again: each loss told once.
TEST_F(ChatServerFaultTest, KilledAfterTheWelcomeThenBackAndReconnected)
{
    form->TimerLazy->setInterval(200);
    pressConnect();
    ASSERT_TRUE(welcomed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->lstChatUsers->count() == 1; }, 5000));

    server->stop();
    ASSERT_TRUE(lossShown());
    EXPECT_TRUE(form->lblStatus->text().startsWith(LostText));
    EXPECT_TRUE(dialogs::shownMessages().isEmpty());
    QTest::qWait(500); // past two periods of the names timer: nothing is sent, nothing said
    expectRecoveredFromOneLoss();
    // The transcript stays in view, to be read back while the lobby tries again.
    EXPECT_TRUE(form->txtChat.isVisible());
    EXPECT_TRUE(form->txtChat->toPlainText().contains(QLatin1String("WELCOME TO THE")));

    ASSERT_TRUE(server->start()) << server->output().toStdString();
    IrcClient wingman(server->clientAddress());
    ASSERT_TRUE(wingman.connectTo(server->address()));
    ASSERT_TRUE(wingman.registerAs(QStringLiteral("wingman")));
    ASSERT_TRUE(wingman.join(QStringLiteral("#skirmora")));
    pressConnect();
    ASSERT_TRUE(welcomed());
    EXPECT_TRUE(form->TimerLazy->isActive());
    EXPECT_FALSE(wingman.waitForLine(QStringLiteral(":ace!ace@")).isEmpty());
    form->txtChatMsg->setText(QStringLiteral("back again"));
    QTest::keyClick(form->txtChatMsg, Qt::Key_Return);
    EXPECT_FALSE(wingman.waitForLine(QStringLiteral("PRIVMSG #skirmora :back again")).isEmpty());

    wingman.disconnectNow();
    server->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chatfaults::lossReports(*form) == 2; }, 10000));
    expectRecoveredFromOneLoss(1);
}

// The server dies while the scan walks the user list, before its request for the hosts: the scan
// does not wait for an answer that cannot come, ends as always, and the lobby tells of the loss
// once.
TEST_F(ChatServerFaultTest, KilledInTheMiddleOfTheScansWhoRequests)
{
    pressConnect();
    ASSERT_TRUE(welcomed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->lstChatUsers->count() == 1; }, 5000));
    for (int i = 0; i < 400; ++i)
        form->lstChatUsers->addItem(QStringLiteral("pilot%1").arg(i));
    int killedAtRow = -1;
    QObject::connect(form->lstChatUsers, &QListWidget::currentRowChanged, window.get(),
                     [&](int row) {
                         if (row == 100 && killedAtRow < 0) {
                             killedAtRow = row;
                             server->stop();
                         }
                     });

    QElapsedTimer scanClock;
    scanClock.start();
    ASSERT_TRUE(form->scanAndWait());
    EXPECT_EQ(killedAtRow, 100);
    EXPECT_LT(scanClock.elapsed(), 5000);
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Finished Game Scan: no servers answered."));
    EXPECT_TRUE(window->isEnabled());
    // The status line was the scan's; the transcript and the settings frame tell of the loss.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chatfaults::lossReports(*form) > 0; }, 5000));
    expectRecoveredFromOneLoss();
}

} // namespace
