// The chat lobby against a scripted peer on loopback that misbehaves in ways a real server
// seldom does: silence, endless lines, floods, huge replies, a hang-up behind a keep-alive, and
// bytes that are not UTF-8.
#include "test_chat_faults_support.h"

#include <QDir>
#include <QListWidget>
#include <QLockFile>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

using chatfaults::ChatFaultTest;
using chatfaults::LostText;

// The peer listens on the first free one of 127.0.0.160 to 169: the chat tests' own servers
// step from 127.0.0.61 upwards, and two build folders may run these tests at once.
constexpr int FirstPeerByte = 160;
constexpr int LastPeerByte = 169;
constexpr quint16 ChatPort = 6667;
const QByteArray Welcome = ":srv 001 ace :Welcome to the AfterNET IRC Network ace\r\n";

// The server side of one connection, played by the test.
class ChatPeerFaultTest : public ChatFaultTest {
protected:
    void SetUp() override
    {
        ChatFaultTest::SetUp();
        for (int byte = FirstPeerByte; byte <= LastPeerByte && !listener.isListening(); ++byte) {
            lock = std::make_unique<QLockFile>(QDir::temp().filePath(
                QStringLiteral("doodahrix-test-chat-peer-127.0.0.%1.lock").arg(byte)));
            lock->setStaleLockTime(0); // stale only when its process is gone
            if (lock->tryLock(0))
                listener.listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(byte)), ChatPort);
        }
        ASSERT_TRUE(listener.isListening()) << listener.errorString().toStdString();
        useServer(listener.serverAddress().toString());
    }

    void TearDown() override
    {
        if (peer)
            peer->abort();
        listener.close();
        lock.reset();
        ChatFaultTest::TearDown();
    }

    // Presses Connect and takes the connection the lobby opened.
    void connectLobby()
    {
        pressConnect();
        ASSERT_EQ(form->chatSocketState(), QAbstractSocket::ConnectedState);
        ASSERT_TRUE(listener.hasPendingConnections() || listener.waitForNewConnection(5000));
        peer = listener.nextPendingConnection();
        ASSERT_NE(peer, nullptr);
        received += peer->readAll(); // what came inside the wait
        QObject::connect(peer, &QTcpSocket::readyRead, peer,
                         [this, socket = peer] { received += socket->readAll(); });
    }

    void openLobby()
    {
        connectLobby();
        ASSERT_NE(peer, nullptr);
        peer->write(Welcome);
        ASSERT_TRUE(welcomed());
    }

    bool receivedContains(const QByteArray &bytes, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return received.contains(bytes); }, timeoutMs);
    }

    bool transcriptEndsWith(const QString &text, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return form->chatTranscript().endsWith(text); }, timeoutMs);
    }

    // The peer hangs up; the lobby must tell the player once and be ready again.
    void hangUpAndExpectOneLoss()
    {
        const qsizetype before = chatfaults::lossReports(*form);
        peer->disconnectFromHost();
        ASSERT_TRUE(QTest::qWaitFor([&] { return chatfaults::lossReports(*form) > before; }, 10000))
            << form->lblStatus->text().toStdString();
        EXPECT_TRUE(form->lblStatus->text().startsWith(LostText));
        expectRecoveredFromOneLoss(before);
    }

    std::unique_ptr<QLockFile> lock;
    QTcpServer listener;
    QTcpSocket *peer = nullptr;
    QByteArray received;
};

// A server that takes the connection and never says a word: the wait ends, the window answers,
// and when no welcome comes the lobby gives up, tells the player why, and lets them try again.
TEST_F(ChatPeerFaultTest, SilentServerIsGivenUpOn)
{
    auto *deadline = window->findChild<QTimer *>(QStringLiteral("chatWelcomeDeadline"));
    ASSERT_NE(deadline, nullptr);
    EXPECT_EQ(deadline->interval(), 30000);
    deadline->setInterval(1000);

    connectLobby();
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("IRC Connecting....wait...."));
    EXPECT_LT(chatfaults::eventLoopDelayMs(), MaxEventGapMs);
    ASSERT_TRUE(receivedContains("NICK ace\r\n"));

    ASSERT_TRUE(QTest::qWaitFor([] { return !dialogs::shownMessages().isEmpty(); }, 10000))
        << form->lblStatus->text().toStdString();
    // A connection never welcomed is no lobby to come back to: the player's press failed.
    const QString text = chatfaults::UnreachableText + listener.serverAddress().toString() +
                         QStringLiteral(": the server sent no welcome within 30 seconds.");
    EXPECT_EQ(dialogs::shownMessages().front().text, text);
    EXPECT_EQ(form->lblStatus->text(), text);
    expectRecoveredFromOneLoss();
    EXPECT_FALSE(window->findChild<QTimer *>(QStringLiteral("chatReconnectTimer"))->isActive());

    // The next press is a connection like the first.
    peer = nullptr;
    received.clear();
    openLobby();
    EXPECT_FALSE(deadline->isActive());
    hangUpAndExpectOneLoss();
}

// A server whose queue of connections is full never completes the handshake: the wait ends at
// its 30-second limit, the window answering all along, and the player is told why.
TEST_F(ChatPeerFaultTest, ConnectionNeverCompletingEndsTheWaitAfterThirtySeconds)
{
    const QHostAddress address = listener.serverAddress();
    listener.close();
    listener.setListenBacklogSize(0);
    listener.setMaxPendingConnections(1);
    ASSERT_TRUE(listener.listen(address, ChatPort));
    // One taken into the pending list, one more in the kernel's queue: then SYNs are dropped.
    QTcpSocket first;
    QTcpSocket second;
    first.connectToHost(address, ChatPort);
    ASSERT_TRUE(first.waitForConnected(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.hasPendingConnections(); }, 5000));
    second.connectToHost(address, ChatPort);
    ASSERT_TRUE(second.waitForConnected(5000));

    QElapsedTimer waited;
    waited.start();
    pressConnect();
    EXPECT_GE(waited.elapsed(), 29000);
    EXPECT_LT(waited.elapsed(), 40000);
    const QString text = chatfaults::UnreachableText + address.toString() +
                         QStringLiteral(": the server did not answer within 30 seconds.");
    ASSERT_EQ(dialogs::shownMessages().size(), 1);
    EXPECT_EQ(dialogs::shownMessages().front().title, QStringLiteral("Error"));
    EXPECT_EQ(dialogs::shownMessages().front().text, text);
    EXPECT_EQ(form->lblStatus->text(), text);
    EXPECT_FALSE(form->txtChat.isVisible());
    expectRecoveredFromOneLoss();
    first.abort();
    second.abort();
}

TEST_F(ChatPeerFaultTest, OneMegabyteWithoutALineEnd)
{
    openLobby();
    const QByteArray endless(1024 * 1024, 'x');
    for (qsizetype sent = 0; sent < endless.size(); sent += 65536)
        peer->write(endless.mid(sent, 65536));
    peer->write("\r\n:srv NOTICE ace :after the flood\r\n");
    ASSERT_TRUE(transcriptEndsWith(QStringLiteral(":srv NOTICE ace :after the flood\r\n")));

    // The endless line was cut at 64 KiB, of which the transcript keeps its cap.
    const QString transcript = form->chatTranscript();
    EXPECT_LE(transcript.size(), 10000);
    EXPECT_TRUE(transcript.startsWith(QString(100, u'x')));
    EXPECT_EQ(transcript.count(u'x'),
              10000 - QStringLiteral("\r\n:srv NOTICE ace :after the flood\r\n").size());

    // The stream goes on as before.
    peer->write("PING :still here\r\n");
    EXPECT_TRUE(receivedContains("PONG :still here\r\n"));

    // A keep-alive a megabyte long shows where the cut falls: its answer is the first 64 KiB.
    // It comes a while after the last, so it is no burst of keep-alives.
    QTest::qWait(300);
    received.clear();
    const QByteArray longPing = "PING :" + QByteArray(1024 * 1024, 'y');
    for (qsizetype sent = 0; sent < longPing.size(); sent += 65536)
        peer->write(longPing.mid(sent, 65536));
    peer->write("\r\nPING :after\r\n");
    ASSERT_TRUE(receivedContains("PONG :after\r\n"));
    EXPECT_EQ(received, "PONG :" + QByteArray(65536 - 6, 'y') + "\r\nPONG :after\r\n");
    hangUpAndExpectOneLoss();
}

TEST_F(ChatPeerFaultTest, BurstOfOneHundredThousandLines)
{
    openLobby();
    constexpr int Lines = 100000;
    constexpr int LinesPerWrite = 1000;
    int written = 0;
    // Written as the socket drains, so the peer itself holds little.
    const auto pump = [&] {
        while (written < Lines && peer->bytesToWrite() < 256 * 1024) {
            QByteArray chunk;
            for (int i = 0; i < LinesPerWrite; ++i, ++written)
                chunk += ":wing!w@h PRIVMSG #skirmora :line " + QByteArray::number(written) +
                         " of the burst\r\n";
            peer->write(chunk);
        }
    };
    QObject::connect(peer, &QTcpSocket::bytesWritten, peer, pump);
    pump();

    const QString last =
        QStringLiteral(":wing!w@h PRIVMSG #skirmora :line %1 of the burst\r\n").arg(Lines - 1);
    ASSERT_TRUE(transcriptEndsWith(last, 60000)) << form->chatTranscript().right(200).toStdString();
    EXPECT_EQ(written, Lines);
    EXPECT_LE(form->chatTranscript().size(), 10000);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form->chatShown().endsWith(last.chopped(2) + u'\n'); }, 5000));
    EXPECT_LE(form->chatShown().size(), 10000);
    hangUpAndExpectOneLoss();
}

// Forty thousand pieces fit the 64 KiB line cap as one-letter names between empty ones.
TEST_F(ChatPeerFaultTest, NamesReplyOfFortyThousandNamesAndTheScanOverThem)
{
    maxGrowthBytes = 32LL * 1024 * 1024; // forty thousand list entries
    openLobby();
    constexpr int Names = 40000;
    QByteArray names;
    for (int i = 0; i < Names; i += 2)
        names += (i == 0 ? "" : " ") + QByteArray(1, static_cast<char>('a' + (i / 2) % 26)) + " ";
    ASSERT_LE(names.size(), 65536);
    peer->write(":srv 353 ace = #skirmora :" + names + "\r\n");
    peer->write(":srv 366 ace #skirmora :End of /NAMES list.\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->lstChatUsers->count() == Names; }, 10000))
        << form->lstChatUsers->count();
    EXPECT_EQ(form->lstChatUsers->item(0)->text(), QStringLiteral("a"));
    EXPECT_EQ(form->lstChatUsers->item(1)->text(), QString());
    EXPECT_EQ(form->lstChatUsers->item(Names - 2)->text(),
              QString(QChar(u'a' + ((Names - 2) / 2) % 26)));

    // The scan, from its own panel, walks every one of them, past the 16-bit index, and asks for
    // the hosts of all in one request, which the peer answers with none.
    QObject::connect(peer, &QTcpSocket::readyRead, peer, [this] {
        if (received.endsWith("WHO #skirmora\r\n"))
            peer->write(":srv 315 ace #skirmora :End of /WHO list.\r\n");
    });
    form->TabStrip1->setCurrentIndex(1);
    ASSERT_TRUE(form->scanAndWait());
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Finished Game Scan: no servers answered."));
    EXPECT_EQ(form->lstChatUsers->currentRow(), Names - 1);
    EXPECT_EQ(received.count("WHO "), 1);
    EXPECT_TRUE(received.contains("\r\nWHO #skirmora\r\n"));
    hangUpAndExpectOneLoss();
}

// The server's last words are a keep-alive: the answer goes to a socket that is already gone.
struct DeadPingCase {
    const char *name;
    int pings;
    bool reset; // hangs up hard (RST) instead of closing
};

class PingOnADeadSocket : public ChatPeerFaultTest,
                          public ::testing::WithParamInterface<DeadPingCase> {};

TEST_P(PingOnADeadSocket, IsAnsweredIntoNothingAndTheLossToldOnce)
{
    form->TimerLazy->setInterval(50);
    openLobby();
    QByteArray pings;
    for (int i = 0; i < GetParam().pings; ++i)
        pings += "PING :last" + QByteArray::number(i) + "\r\n";
    peer->write(pings);
    peer->flush();
    if (GetParam().reset)
        peer->abort();
    else
        peer->disconnectFromHost();
    peer = nullptr;
    ASSERT_TRUE(lossShown()) << form->lblStatus->text().toStdString();
    EXPECT_TRUE(form->lblStatus->text().startsWith(LostText));
    expectRecoveredFromOneLoss();
    EXPECT_FALSE(form->chatSession->sendMessage(QStringLiteral("late"))); // sends nothing
    EXPECT_EQ(chatfaults::lossReports(*form), 1);
}

INSTANTIATE_TEST_SUITE_P(ChatFaults, PingOnADeadSocket,
                         ::testing::Values(DeadPingCase{"OnePingThenClose", 1, false},
                                           DeadPingCase{"OnePingThenReset", 1, true},
                                           DeadPingCase{"ThousandPingsThenClose", 1000, false},
                                           DeadPingCase{"ThousandPingsThenReset", 1000, true}),
                         [](const ::testing::TestParamInfo<DeadPingCase> &info) {
                             return std::string(info.param.name);
                         });

// A line that is not UTF-8 is read as Windows-1252, one character a byte; a valid one as is, but
// for a NUL (it is valid), which shows as its picture.
struct BytesCase {
    const char *name;
    QByteArray bytes;
    QString shown;
};

class LineNotUtf8 : public ChatPeerFaultTest, public ::testing::WithParamInterface<BytesCase> {};

TEST_P(LineNotUtf8, IsShownAndTheStreamGoesOn)
{
    openLobby();
    peer->write(":wing!w@h PRIVMSG #skirmora :<" + GetParam().bytes + ">\r\n");
    peer->write(":wing!w@h PRIVMSG #skirmora :next\r\n");
    const QString next = QStringLiteral(":wing!w@h PRIVMSG #skirmora :next\r\n");
    ASSERT_TRUE(transcriptEndsWith(next));
    const QString line = QStringLiteral(":wing!w@h PRIVMSG #skirmora :<") + GetParam().shown +
                         QStringLiteral(">\r\n");
    EXPECT_TRUE(form->chatTranscript().endsWith(line + next))
        << form->chatTranscript().right(120).toStdString();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form->chatShown().endsWith(next.chopped(2) + u'\n'); }, 5000));
    hangUpAndExpectOneLoss();
}

INSTANTIATE_TEST_SUITE_P(
    ChatFaults, LineNotUtf8,
    ::testing::Values(
        BytesCase{"LoneFF", QByteArray("\xff"), QString(QChar(0xff))},
        BytesCase{"TruncatedSequence", QByteArray("caf\xc3"), QStringLiteral("caf") + QChar(0xc3)},
        BytesCase{"Overlong", QByteArray("\xc0\xaf"), QString(QChar(0xc0)) + QChar(0xaf)},
        BytesCase{"EncodedSurrogate", QByteArray("\xed\xa0\x80"),
                  QString(QChar(0xed)) + QChar(0xa0) + QChar(0x20ac)},
        BytesCase{"Windows1252Quotes",
                  QByteArray("\x93"
                             "5 \x80\x97 a bargain\x94"),
                  QChar(0x201c) + QStringLiteral("5 ") + QChar(0x20ac) + QChar(0x2014) +
                      QStringLiteral(" a bargain") + QChar(0x201d)},
        BytesCase{"NulByte", QByteArray("a\0b", 3), QStringLiteral("a") + QChar(0x2400) + u'b'},
        BytesCase{"Latin1", QByteArray("caf\xe9"), QStringLiteral("caf") + QChar(0xe9)},
        BytesCase{"ValidAccent", QByteArray("caf\xc3\xa9"), QStringLiteral("caf") + QChar(0xe9)}),
    [](const ::testing::TestParamInfo<BytesCase> &info) { return std::string(info.param.name); });

} // namespace
