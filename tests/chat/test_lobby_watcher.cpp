// Who the lobby asks the chat server about, and which answers it believes: the session and its
// watcher against a bare TCP peer on loopback that plays the server.
#include "chat/lobby_watcher.h"

#include "chat/chat_session.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QLockFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using chat::LobbyWatcher;

// The peer listens on the first free one of 127.0.0.190 to 199.
constexpr int FirstPeerByte = 190;
constexpr int LastPeerByte = 199;

class LobbyWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int byte = FirstPeerByte; byte <= LastPeerByte && !listener.isListening(); ++byte) {
            lock = std::make_unique<QLockFile>(QDir::temp().filePath(
                QStringLiteral("doodahrix-test-lobby-watcher-127.0.0.%1.lock").arg(byte)));
            lock->setStaleLockTime(0);
            if (lock->tryLock(0))
                listener.listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(byte)), 6667);
        }
        ASSERT_TRUE(listener.isListening());
        QSignalSpy connected(&session, &chat::ChatSession::connected);
        session.connectTo(listener.serverAddress().toString(), QStringLiteral("pass"),
                          QStringLiteral("ace"));
        ASSERT_TRUE(connected.wait(5000));
        ASSERT_TRUE(listener.hasPendingConnections() || listener.waitForNewConnection(5000));
        peer = listener.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, peer,
                         [this] { received += peer->readAll(); });
        peer->write(":srv 001 ace :Welcome\r\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return received.contains("JOIN #skirmora\r\n"); }, 5000));
        // In, with Owl already there: the lobby as found is for "Scan for Games".
        peer->write(":ace!a@127.0.0.1 JOIN #skirmora\r\n"
                    ":srv 353 ace = #skirmora :ace @Owl\r\n"
                    ":srv 366 ace #skirmora :End of /NAMES list.\r\n");
        QTest::qWait(100);
        received.clear();
    }

    void TearDown() override
    {
        if (peer)
            peer->abort();
        session.abort();
    }

    QList<QByteArray> whoLines() const
    {
        QList<QByteArray> lines;
        for (const QByteArray &line : received.split('\n'))
            if (line.startsWith("WHO "))
                lines << line.trimmed();
        return lines;
    }

    chat::ChatSession session;
    LobbyWatcher watcher{session};
    QSignalSpy learned{&watcher, &LobbyWatcher::hostLearned};
    QSignalSpy left{&watcher, &LobbyWatcher::memberLeft};
    QSignalSpy renamed{&watcher, &LobbyWatcher::memberRenamed};
    std::unique_ptr<QLockFile> lock;
    QTcpServer listener;
    QTcpSocket *peer = nullptr;
    QByteArray received;
};

TEST_F(LobbyWatcherTest, AsksForWhoComesInAndBelievesOnlyTheAnswerItAskedFor)
{
    EXPECT_TRUE(whoLines().isEmpty());
    peer->write(":Falcon!f@10.0.0.5 JOIN #skirmora\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !whoLines().isEmpty(); }, 5000));
    EXPECT_EQ(whoLines(), QList<QByteArray>{"WHO Falcon"});

    // Not asked for, not in the lobby, or said by a player: none of it is a host.
    peer->write(":srv 352 ace #skirmora o owl.example srv Owl H@ :0 Owl\r\n"
                ":srv 352 ace #skirmora g 10.9.9.9 srv Ghost H :0 Ghost\r\n"
                ":Owl!o@h 352 ace #skirmora f 10.6.6.6 srv Falcon H :0 Falcon\r\n"
                ":srv 352 ace * f 10.0.0.5 srv falcon H :0 Falcon\r\n"
                ":srv 315 ace falcon :End of /WHO list.\r\n"
                ":srv 352 ace * f 10.7.7.7 srv Falcon H :0 Falcon\r\n");
    ASSERT_TRUE(learned.wait(5000));
    QTest::qWait(100);
    ASSERT_EQ(learned.size(), 1); // once, and not again after the answer ended
    EXPECT_EQ(learned.at(0).at(0).toString(), "Falcon");
    EXPECT_EQ(learned.at(0).at(1).toString(), "10.0.0.5");

    peer->write(":Falcon!f@10.0.0.5 NICK :Hawk\r\n"
                ":Owl!o@h PART #skirmora :bye\r\n"
                ":Hawk!f@10.0.0.5 QUIT :gone\r\n"
                ":Ghost!g@h QUIT :never in\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return left.size() == 2; }, 5000));
    ASSERT_EQ(renamed.size(), 1);
    EXPECT_EQ(renamed.at(0), (QList<QVariant>{"Falcon", "Hawk"}));
    EXPECT_EQ(left.at(0).at(0).toString(), "Owl");
    EXPECT_EQ(left.at(1).at(0).toString(), "Hawk");

    // The player put out of the channel: its members have not left for that.
    peer->write(":Kite!k@10.0.0.8 JOIN #skirmora\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return whoLines().size() == 2; }, 5000));
    peer->write(":Op!o@h KICK #skirmora ace :out\r\n");
    QTest::qWait(100);
    EXPECT_EQ(left.size(), 2);
}

// Newcomers never spend the lines the player may want: a crowd waits for the budget, and is asked
// for together.
TEST_F(LobbyWatcherTest, CrowdAskedTogetherWithinTheBudgetAndThePlayersLineGoesAtOnce)
{
    QByteArray joins;
    for (int i = 0; i < 30; ++i)
        joins += ":wing" + QByteArray::number(i) + "!w@10.0.1." + QByteArray::number(i + 1) +
                 " JOIN #skirmora\r\n";
    peer->write(joins);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !whoLines().isEmpty(); }, 5000));
    ASSERT_TRUE(session.sendMessage(QStringLiteral("hello all")));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return received.contains("PRIVMSG #skirmora :hello all"); }, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return whoLines().size() == 2; }, 5000));
    EXPECT_EQ(whoLines(), (QList<QByteArray>{"WHO wing0", "WHO #skirmora"}));

    QByteArray answer;
    for (int i = 0; i < 30; ++i)
        answer += ":srv 352 ace #skirmora w 10.0.1." + QByteArray::number(i + 1) + " srv wing" +
                  QByteArray::number(i) + " H :0 w\r\n";
    answer += ":srv 315 ace #skirmora :End of /WHO list.\r\n";
    peer->write(answer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return learned.size() == 30; }, 5000));
    // wing0's own answer, late, names a host already learned: not again.
    peer->write(":srv 352 ace * w 10.0.1.1 srv wing0 H :0 w\r\n"
                ":srv 315 ace wing0 :End of /WHO list.\r\n");
    QTest::qWait(2500);
    EXPECT_EQ(learned.size(), 30);
    EXPECT_EQ(whoLines().size(), 2);
}

} // namespace
