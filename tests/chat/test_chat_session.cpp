// The chat session on its own, without a window, against a bare TCP peer on loopback that plays
// the server: the exact bytes the player's typing sends, the pace they go at, the replies gathered
// over several lines and the nickname the server refuses.
#include "chat/chat_session.h"
#include "support/qt_printers.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

using chat::ChatSession;

// The peer listens on the first free one of 127.0.0.170 to 179, apart from the other chat tests'
// servers and peers; two build folders may run these tests at once.
constexpr int FirstPeerByte = 170;
constexpr int LastPeerByte = 179;
constexpr quint16 ChatPort = 6667;
const QByteArray Welcome = ":srv 001 ace :Welcome to the AfterNET IRC Network ace\r\n";
const QString Commands = QStringLiteral("Not sent: the lobby knows /me TEXT, /msg NICK TEXT, /nick "
                                        "NAME and /join; begin with // to send a line that begins "
                                        "with /.");

class ChatSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int byte = FirstPeerByte; byte <= LastPeerByte && !listener.isListening(); ++byte) {
            lock = std::make_unique<QLockFile>(QDir::temp().filePath(
                QStringLiteral("doodahrix-test-chat-session-127.0.0.%1.lock").arg(byte)));
            lock->setStaleLockTime(0); // stale only when its process is gone
            if (lock->tryLock(0))
                listener.listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(byte)), ChatPort);
        }
        ASSERT_TRUE(listener.isListening()) << listener.errorString().toStdString();
        clock.start();
    }

    void TearDown() override
    {
        if (peer)
            peer->abort();
        session.abort();
        listener.close();
    }

    // Connects the session and takes the peer's end; what the session sends is gathered in
    // `received`, each line also with the time it arrived.
    void connectSession(const QString &nick = QStringLiteral("ace"))
    {
        QSignalSpy connected(&session, &ChatSession::connected);
        session.connectTo(listener.serverAddress().toString(), QStringLiteral("pass"), nick);
        ASSERT_TRUE(connected.wait(5000));
        ASSERT_TRUE(listener.hasPendingConnections() || listener.waitForNewConnection(5000));
        peer = listener.nextPendingConnection();
        ASSERT_NE(peer, nullptr);
        const auto take = [this] {
            const QByteArray bytes = peer->readAll();
            received += bytes;
            partial += bytes;
            for (qsizetype end; (end = partial.indexOf("\r\n")) >= 0; partial.remove(0, end + 2))
                arrivals.append({partial.left(end), clock.elapsed()});
        };
        take();
        QObject::connect(peer, &QTcpSocket::readyRead, peer, take);
        ASSERT_TRUE(receivedContains("NICK " + nick.toUtf8() + "\r\n"));
    }

    void welcome()
    {
        ASSERT_NO_FATAL_FAILURE(connectSession());
        peer->write(Welcome);
        ASSERT_TRUE(receivedContains("JOIN #skirmora\r\n"));
        EXPECT_TRUE(session.isWelcomed());
        // The player's lines to the channel go once the server has let them in.
        peer->write(":ace!ace@127.0.0.1 JOIN #skirmora\r\n");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return session.transcript().text().endsWith(QLatin1String(" JOIN #skirmora\r\n"));
            },
            5000));
        received.clear();
        arrivals.clear();
        transcriptBefore = session.transcript().size();
    }

    bool receivedContains(const QByteArray &bytes, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return received.contains(bytes); }, timeoutMs);
    }

    // What the transcript gained since the welcome.
    QString newTranscript() const { return session.transcript().text().mid(transcriptBefore); }

    struct Arrival {
        QByteArray line;
        qint64 atMs;
    };

    ChatSession session;
    std::unique_ptr<QLockFile> lock;
    QTcpServer listener;
    QTcpSocket *peer = nullptr;
    QByteArray received;
    QByteArray partial;
    QList<Arrival> arrivals;
    QElapsedTimer clock;
    qsizetype transcriptBefore = 0;
};

// What the player types into the message box: what goes to the server, what the transcript
// shows, and what the status line says.
struct TypedCase {
    const char *name;
    QString typed;
    QByteArray sent;
    QString shown;
    QString status;
};

void PrintTo(const TypedCase &typed, std::ostream *os)
{
    *os << typed.name;
}

class Typed : public ChatSessionTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(Typed, SendsAndShowsWhatThePlayerMeant)
{
    const TypedCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(welcome());
    QSignalSpy status(&session, &ChatSession::statusChanged);
    // Taken unless the lobby had to refuse it, so the box keeps what it could not send.
    EXPECT_EQ(session.sendMessage(c.typed), c.status.isEmpty());
    // A plain message after it: once it has arrived, everything before it has too.
    session.sendMessage(QStringLiteral("marker"));
    ASSERT_TRUE(receivedContains("PRIVMSG #skirmora :marker\r\n")) << received.toStdString();
    EXPECT_EQ(received, c.sent + "PRIVMSG #skirmora :marker\r\n");
    EXPECT_EQ(newTranscript(), c.shown + QStringLiteral(">> marker\r\n"));
    if (c.status.isEmpty()) {
        EXPECT_TRUE(status.isEmpty()) << status.value(0).value(0).toString().toStdString();
    } else {
        ASSERT_EQ(status.size(), 1);
        EXPECT_EQ(status.at(0).at(0).toString(), c.status);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Typed,
    ::testing::Values(
        TypedCase{"PlainMessage",
                  "hello there",
                  "PRIVMSG #skirmora :hello there\r\n",
                  ">> hello there\r\n",
                  {}},
        TypedCase{"PastedLinesAreMessagesEach",
                  "hi\r\nPART #skirmora",
                  "PRIVMSG #skirmora :hi\r\nPRIVMSG #skirmora :PART #skirmora\r\n",
                  ">> hi\r\n>> PART #skirmora\r\n",
                  {}},
        TypedCase{"EmptyPastedLinesSkipped",
                  "\none\n\r\n\rtwo\r",
                  "PRIVMSG #skirmora :one\r\nPRIVMSG #skirmora :two\r\n",
                  ">> one\r\n>> two\r\n",
                  {}},
        TypedCase{"PastedCommand",
                  "hi\n/me waves",
                  "PRIVMSG #skirmora :hi\r\nPRIVMSG #skirmora :\001ACTION waves\x01\r\n",
                  ">> hi\r\n>> * ace waves\r\n",
                  {}},
        TypedCase{"Action",
                  "/me loops the loop",
                  "PRIVMSG #skirmora :\001ACTION loops the loop\x01\r\n",
                  ">> * ace loops the loop\r\n",
                  {}},
        TypedCase{"CommandInCapitals",
                  "/ME waves",
                  "PRIVMSG #skirmora :\001ACTION waves\x01\r\n",
                  ">> * ace waves\r\n",
                  {}},
        TypedCase{"PrivateMessage",
                  "/msg Friend meet at 9",
                  "PRIVMSG Friend :meet at 9\r\n",
                  ">> [Friend] meet at 9\r\n",
                  {}},
        TypedCase{"NicknameChange", "/nick Red", "NICK Red\r\n", {}, {}},
        TypedCase{"DoubleSlashSendsOneSlash", "//x", "PRIVMSG #skirmora :/x\r\n", ">> /x\r\n", {}},
        TypedCase{"SpacesAlone", "   ", {}, {}, {}},
        TypedCase{"JoinInTheChannel", "/join #SkirMora", {}, {}, {}},
        TypedCase{"JoinElsewhere",
                  "/join #elsewhere",
                  {},
                  {},
                  QStringLiteral("Not sent: the lobby's one channel is #skirmora.")},
        TypedCase{"UnknownCommand", "/part #skirmora", {}, {}, Commands},
        TypedCase{"SlashAlone", "/", {}, {}, Commands},
        TypedCase{"ActionWithoutText", "/me", {}, {}, Commands},
        TypedCase{"PrivateMessageWithoutText", "/msg Friend", {}, {}, Commands},
        TypedCase{"NicknameChangeWithoutName", "/nick", {}, {}, Commands}),
    [](const auto &info) { return std::string(info.param.name); });

// ircu takes five lines at once and then one every 2 s: the player's lines beyond the budget wait
// in order, each shown when it goes, while the keep-alive never waits.
TEST_F(ChatSessionTest, PlayerLinesKeepToTheServersPace)
{
    ASSERT_NO_FATAL_FAILURE(welcome());
    const qint64 pastedAt = clock.elapsed();
    session.sendMessage(QStringLiteral("l1\nl2\nl3\nl4\nl5\nl6"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrivals.size() >= 4; }, 1000));
    QTest::qWait(300);
    // The welcome's JOIN spent one line of the five.
    ASSERT_GE(arrivals.size(), 4);
    EXPECT_LE(arrivals.size(), 5);
    EXPECT_FALSE(newTranscript().contains(QLatin1String(">> l6")));

    peer->write("PING :waiting\r\n");
    EXPECT_TRUE(receivedContains("PONG :waiting\r\n", 500));

    ASSERT_TRUE(receivedContains("PRIVMSG #skirmora :l6\r\n", 8000)) << received.toStdString();
    QByteArrayList order;
    QList<qint64> times;
    for (const Arrival &arrival : arrivals) {
        if (arrival.line.startsWith("PRIVMSG #skirmora :")) {
            order.append(arrival.line.mid(19));
            times.append(arrival.atMs - pastedAt);
        }
    }
    ASSERT_EQ(order, (QByteArrayList{"l1", "l2", "l3", "l4", "l5", "l6"}));
    EXPECT_GE(times[5], 1800);
    EXPECT_GE(times[5] - times[4], 1800); // the two last went about 2 s apart
    EXPECT_TRUE(newTranscript().endsWith(QStringLiteral(">> l5\r\n>> l6\r\n")));
}

// Lines waiting for their turn when the connection goes were never sent: never shown either.
TEST_F(ChatSessionTest, WaitingLinesGoWithTheConnection)
{
    ASSERT_NO_FATAL_FAILURE(welcome());
    session.sendMessage(QStringLiteral("l1\nl2\nl3\nl4\nl5\nl6\nl7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrivals.size() >= 4; }, 1000));
    QSignalSpy lost(&session, &ChatSession::connectionLost);
    QSignalSpy returned(&session, &ChatSession::messagesReturned);
    peer->disconnectFromHost();
    ASSERT_TRUE(lost.wait(5000));
    EXPECT_FALSE(session.isWelcomed());
    QTest::qWait(2500); // past the next line's turn
    EXPECT_FALSE(newTranscript().contains(QLatin1String(">> l7")));
    EXPECT_LE(newTranscript().count(QLatin1String(">> l")), 5);
    // The lines that never went come back as typed, none that went.
    ASSERT_EQ(returned.size(), 1);
    const QStringList back = returned.at(0).at(0).toString().split(u'\n');
    EXPECT_EQ(back.last(), QStringLiteral("l7"));
    for (const QString &line : back)
        EXPECT_FALSE(newTranscript().contains(QStringLiteral(">> ") + line)) << line.toStdString();
    EXPECT_EQ(newTranscript().count(QLatin1String(">> l")) + back.size(), 7);

    // The next connection starts with an empty queue and a full budget.
    peer = nullptr;
    received.clear();
    partial.clear();
    ASSERT_NO_FATAL_FAILURE(welcome());
    session.sendMessage(QStringLiteral("again"));
    ASSERT_TRUE(receivedContains("PRIVMSG #skirmora :again\r\n", 1000));
    EXPECT_EQ(received, "PRIVMSG #skirmora :again\r\n");
}

// A names reply spread over several 353 lines is shown whole at its 366, and the next reply
// starts a list of its own; the 366 and the end of a WHO reply (315) stay out of the transcript.
TEST_F(ChatSessionTest, NamesGatheredUntilTheirEnd)
{
    ASSERT_NO_FATAL_FAILURE(welcome());
    QSignalSpy names(&session, &ChatSession::namesReplaced);
    QSignalSpy whoEnded(&session, &ChatSession::whoEnded);
    peer->write(":srv 353 ace = #skirmora :@ace bob\r\n"
                ":srv 353 ace = #skirmora :carol +dave\r\n"
                ":bob!b@h PRIVMSG #skirmora :my ping is 353 ms\r\n"
                ":srv 353 ace = #skirmora :erin\r\n");
    const QString said = QStringLiteral(":bob!b@h PRIVMSG #skirmora :my ping is 353 ms\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return newTranscript() == said; }, 5000))
        << newTranscript().toStdString();
    EXPECT_TRUE(names.isEmpty());

    ASSERT_TRUE(session.requestChannelHosts());
    peer->write(":srv 366 ace #skirmora :End of /NAMES list.\r\n"
                ":srv 353 ace = #skirmora :@ace\r\n"
                ":srv 366 ace #skirmora :End of /NAMES list.\r\n"
                ":srv 352 ace #skirmora bob 127.0.0.9 srv bob H :0 bob\r\n"
                ":srv 315 ace #skirmora :End of /WHO list.\r\n");
    ASSERT_TRUE(whoEnded.wait(5000));
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names.at(0).at(0).toStringList(),
              (QStringList{"@ace", "bob", "carol", "+dave", "erin"}));
    EXPECT_EQ(names.at(1).at(0).toStringList(), QStringList{"@ace"});
    EXPECT_EQ(whoEnded.at(0).at(0).toString(), QStringLiteral("#skirmora"));
    EXPECT_EQ(session.lobby().hostOf(QStringLiteral("Bob")), QStringLiteral("127.0.0.9"));
    EXPECT_EQ(newTranscript(), said);
}

// Before the welcome a refused nickname ends the attempt at once, told once and not as a loss;
// after it, the refusal of a /nick is only shown.
struct RefusalCase {
    const char *name;
    QByteArray reply;
    QString text;
};

void PrintTo(const RefusalCase &refusal, std::ostream *os)
{
    *os << refusal.name;
}

class NicknameRefused : public ChatSessionTest,
                        public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(NicknameRefused, BeforeTheWelcomeEndsTheAttempt)
{
    QSignalSpy refused(&session, &ChatSession::nicknameRefused);
    QSignalSpy lost(&session, &ChatSession::connectionLost);
    ASSERT_NO_FATAL_FAILURE(connectSession());
    peer->write(GetParam().reply);
    ASSERT_TRUE(refused.wait(5000));
    EXPECT_EQ(refused.at(0).at(0).toString(), GetParam().text);
    EXPECT_FALSE(session.isConnected());
    EXPECT_FALSE(session.isWelcomed());
    EXPECT_TRUE(session.transcript().text().endsWith(QString::fromUtf8(GetParam().reply)));
    QTest::qWait(200);
    EXPECT_EQ(refused.size(), 1);
    EXPECT_TRUE(lost.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, NicknameRefused,
    ::testing::Values(
        RefusalCase{"InUse", ":srv 433 * ace :Nickname is already in use\r\n",
                    "The chat server refused the nickname ace: Nickname is already in use."},
        RefusalCase{"InUseWithItsOwnFullStop", ":srv 433 * ace :Nickname is already in use.\r\n",
                    "The chat server refused the nickname ace: Nickname is already in use."},
        RefusalCase{"Erroneous", ":srv 432 * ace :Erroneous Nickname\r\n",
                    "The chat server refused the nickname ace: Erroneous Nickname."},
        RefusalCase{"WithoutAReason", ":srv 433 * ace\r\n",
                    "The chat server refused the nickname ace."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChatSessionTest, RefusedNicknameChangeInTheLobbyIsOnlyShown)
{
    ASSERT_NO_FATAL_FAILURE(welcome());
    QSignalSpy refused(&session, &ChatSession::nicknameRefused);
    session.sendMessage(QStringLiteral("/nick bob"));
    ASSERT_TRUE(receivedContains("NICK bob\r\n"));
    peer->write(":srv 433 ace bob :Nickname is already in use\r\n");
    const QString line = QStringLiteral(":srv 433 ace bob :Nickname is already in use\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return newTranscript() == line; }, 5000));
    EXPECT_TRUE(session.isConnected());
    EXPECT_TRUE(refused.isEmpty());

    // Once the server confirms a change, the player's own lines go by the new name.
    session.sendMessage(QStringLiteral("/nick Red"));
    ASSERT_TRUE(receivedContains("NICK Red\r\n"));
    peer->write(":ace!ace@h NICK :Red\r\n");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return newTranscript().endsWith(QLatin1String("NICK :Red\r\n")); }, 5000));
    session.sendMessage(QStringLiteral("/me waves"));
    EXPECT_TRUE(newTranscript().endsWith(QStringLiteral(">> * Red waves\r\n")));
}

// A player's line that quotes the welcome opens nothing; a welcome of a new connection does.
TEST_F(ChatSessionTest, WelcomeOnlyFromTheServer)
{
    QSignalSpy welcomed(&session, &ChatSession::welcomed);
    ASSERT_NO_FATAL_FAILURE(connectSession());
    peer->write(":red!r@h PRIVMSG ace :Welcome to the AfterNET lobby, Red!\r\n");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return session.transcript().text().endsWith(QLatin1String("lobby, Red!\r\n")); },
        5000));
    EXPECT_FALSE(session.isWelcomed());
    EXPECT_TRUE(welcomed.isEmpty());
    EXPECT_FALSE(received.contains("JOIN"));

    peer->write(Welcome);
    ASSERT_TRUE(welcomed.wait(5000));
    EXPECT_TRUE(session.isWelcomed());
    peer->abort();
    peer = nullptr;
    received.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.isConnected(); }, 5000));
    ASSERT_NO_FATAL_FAILURE(connectSession());
    EXPECT_FALSE(session.isWelcomed());
}

// A server cuts a nickname longer than its limit and names the one it registered in its welcome:
// the channel's JOIN under that name lets the player's lines go.
TEST_F(ChatSessionTest, NicknameTheServerCutIsThePlayers)
{
    ASSERT_NO_FATAL_FAILURE(connectSession(QStringLiteral("SuperLongPilotName42")));
    peer->write(":srv 001 SuperLongPilo :Welcome to the AfterNET IRC Network SuperLongPilo\r\n");
    ASSERT_TRUE(receivedContains("JOIN #skirmora\r\n"));
    peer->write(":SuperLongPilo!u@127.0.0.1 JOIN #skirmora\r\n");
    EXPECT_TRUE(session.sendMessage(QStringLiteral("hello")));
    EXPECT_TRUE(receivedContains("PRIVMSG #skirmora :hello\r\n")) << received.toStdString();
    EXPECT_EQ(session.nick(), QStringLiteral("SuperLongPilo"));
}

// Kicked while lines wait for their turn: they never go, and come back as the player typed them,
// the pieces of a long one joined again; the names poll's answers no longer fill the list.
TEST_F(ChatSessionTest, KickTakesBackWhatWasStillToGo)
{
    ASSERT_NO_FATAL_FAILURE(welcome());
    QSignalSpy returned(&session, &ChatSession::messagesReturned);
    QSignalSpy names(&session, &ChatSession::namesReplaced);
    const QString longLine = QStringLiteral("word ").repeated(120).trimmed();
    session.sendMessage(QStringLiteral("l1\nl2\nl3\nl4\n/me ") + longLine);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrivals.size() >= 4; }, 1000));
    peer->write(":op!op@h KICK #skirmora ace :enough\r\n");
    ASSERT_TRUE(returned.wait(5000));
    EXPECT_EQ(returned.at(0).at(0).toString(), QStringLiteral("/me ") + longLine);
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(names.at(0).at(0).toStringList().isEmpty());

    peer->write(
        ":srv 353 ace = #skirmora :@op bob\r\n:srv 366 ace #skirmora :End of /NAMES list.\r\n"
        "PING :after\r\n");
    ASSERT_TRUE(receivedContains("PONG :after\r\n"));
    QTest::qWait(2500); // past the next line's turn
    EXPECT_FALSE(received.contains("ACTION"));
    EXPECT_FALSE(newTranscript().contains(QLatin1String(">> * ace")));
    EXPECT_EQ(names.size(), 1);

    // Out of the channel nothing is taken for it; /join goes back.
    EXPECT_FALSE(session.sendMessage(QStringLiteral("hello?")));
    EXPECT_FALSE(session.sendMessage(QStringLiteral("/msg #SkirMora hello?")));
    EXPECT_TRUE(session.sendMessage(QStringLiteral("/join")));
    EXPECT_TRUE(receivedContains("JOIN #skirmora\r\n"));
    EXPECT_FALSE(received.contains("hello?"));
}

// The server's ERROR before it closes is the reason the player is given.
TEST_F(ChatSessionTest, ServersErrorIsTheReasonOfTheLoss)
{
    ASSERT_NO_FATAL_FAILURE(welcome());
    QSignalSpy status(&session, &ChatSession::statusChanged);
    QSignalSpy lost(&session, &ChatSession::connectionLost);
    peer->write("ERROR :Closing Link: ace[127.0.0.1] (\x02K-lined\x02: cheats.)\r\n");
    peer->flush();
    peer->disconnectFromHost();
    ASSERT_TRUE(lost.wait(5000));
    const QString text = QStringLiteral(
        "Lost the connection to the chat server: Closing Link: ace[127.0.0.1] (K-lined: cheats.).");
    EXPECT_EQ(status.last().at(0).toString(), text);
    EXPECT_EQ(session.transcript().text().count(text), 1);
}

// A burst of keep-alives is answered by its first and its latest PING, so the player's next line
// goes as it would have without them, not a hundred answers later.
TEST_F(ChatSessionTest, PingBurstCostsTheNextMessageOneLine)
{
    ASSERT_NO_FATAL_FAILURE(welcome());
    QByteArray burst;
    for (int i = 0; i < 100; ++i)
        burst += "PING :p" + QByteArray::number(i) + "\r\n";
    peer->write(burst);
    ASSERT_TRUE(receivedContains("PONG :p99\r\n", 1000)) << received.toStdString();
    EXPECT_EQ(received, "PONG :p0\r\nPONG :p99\r\n");
    const qint64 typedAt = clock.elapsed();
    ASSERT_TRUE(session.sendMessage(QStringLiteral("after the burst")));
    ASSERT_TRUE(receivedContains("PRIVMSG #skirmora :after the burst\r\n", 8000))
        << received.toStdString();
    EXPECT_LT(arrivals.last().atMs - typedAt, 500);

    // The answers counted in the budget as the server counts them: of the five, the JOIN and the
    // two answers spent three, the message a fourth, so the next two lines are one turn apart.
    ASSERT_TRUE(session.sendMessage(QStringLiteral("one\ntwo")));
    ASSERT_TRUE(receivedContains("PRIVMSG #skirmora :two\r\n", 5000));
    ASSERT_GE(arrivals.size(), 2);
    EXPECT_GE(arrivals.last().atMs - arrivals.at(arrivals.size() - 2).atMs, 1500);
}

// A paste too long to wait for its turn is the player's to shorten: refused whole, the connection
// kept, rather than ended for a server that stopped reading.
TEST_F(ChatSessionTest, PasteTooLongToGoAtOnceIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(welcome());
    QSignalSpy status(&session, &ChatSession::statusChanged);
    QSignalSpy lost(&session, &ChatSession::connectionLost);
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines.append(QStringLiteral("line %1 ").arg(i) + QString(400, u'p'));
    EXPECT_FALSE(session.sendMessage(lines.join(u'\n')));
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.last().at(0).toString(),
              QStringLiteral("Not sent: the text is too long to go at once; send it in smaller "
                             "parts."));
    QTest::qWait(200);
    EXPECT_EQ(received, QByteArray());
    EXPECT_TRUE(lost.isEmpty());
    // A shorter paste still goes, at the server's pace.
    EXPECT_TRUE(session.sendMessage(lines.mid(0, 100).join(u'\n')));
    ASSERT_TRUE(receivedContains("PRIVMSG #skirmora :line 0 "));
    EXPECT_TRUE(session.isConnected());
}

// A server that floods keep-alives and reads nothing: the answers wait for the budget, one at a
// time, so the program holds no more than it did.
TEST_F(ChatSessionTest, PingFloodIntoAServerThatDoesNotRead)
{
    ASSERT_NO_FATAL_FAILURE(welcome());
    QObject::disconnect(peer, &QTcpSocket::readyRead, nullptr, nullptr);
    peer->setReadBufferSize(1); // what the program sends stays in the system's buffers
    QSignalSpy lost(&session, &ChatSession::connectionLost);
    const qint64 before = testsupport::residentBytes();

    // Enough that answering each would hold far more than the limit; fewer where memory is not
    // measured (under the sanitizers, or without /proc) and every byte is slower.
    const int Pings = testsupport::MemoryIsMeasurable && before > 0 ? 200000 : 20000;
    const QByteArray token(400, 'k');
    int written = 0;
    const auto pump = [&] {
        while (written < Pings && peer->bytesToWrite() < 256 * 1024) {
            QByteArray chunk;
            for (int i = 0; i < 100 && written < Pings; ++i, ++written)
                chunk += "PING :" + token + QByteArray::number(written) + "\r\n";
            peer->write(chunk);
        }
    };
    QObject::connect(peer, &QTcpSocket::bytesWritten, peer, pump);
    QElapsedTimer flood;
    flood.start();
    pump();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return written == Pings && peer->bytesToWrite() == 0; }, 120000));
    peer->write("PING :last\r\n");
    QTest::qWait(300);
    EXPECT_TRUE(lost.isEmpty()) << lost.value(0).value(0).toString().toStdString();
    EXPECT_TRUE(session.isWelcomed());
    if (testsupport::MemoryIsMeasurable && before > 0) {
        const qint64 growth = testsupport::residentBytes() - before;
        EXPECT_LT(growth, 50LL * 1024 * 1024) << "resident memory grew by " << growth;
    }

    // Read again, the server finds a handful of answers, the latest among them.
    peer->setReadBufferSize(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            received += peer->readAll();
            return received.contains("PONG :last\r\n");
        },
        15000)) // a long answer costs more than one turn
        << received.right(200).toStdString();
    // One answer at the most each quarter of a second, however many came.
    EXPECT_LE(received.count("PONG "), flood.elapsed() / 250 + 2);
}

// A server that takes the connection and stops reading while the program answers it: past
// 256 KiB waiting, the connection ends, saying why.
TEST_F(ChatSessionTest, ServerThatStopsReadingEndsTheConnection)
{
    ASSERT_NO_FATAL_FAILURE(connectSession());
    QObject::disconnect(peer, &QTcpSocket::readyRead, nullptr, nullptr);
    peer->setReadBufferSize(1);
    QSignalSpy failed(&session, &ChatSession::connectFailed);
    // Before the welcome every PING is answered at once; the answers pile up.
    const QByteArray ping = "PING :" + QByteArray(1000, 'r') + "\r\n";
    for (int rounds = 0; rounds < 2000 && failed.isEmpty(); ++rounds) {
        QByteArray chunk;
        for (int i = 0; i < 64; ++i)
            chunk += ping;
        peer->write(chunk);
        QTest::qWait(1);
    }
    ASSERT_TRUE(failed.wait(5000) || !failed.isEmpty());
    EXPECT_EQ(failed.at(0).at(0).toString(),
              QStringLiteral("Could not reach the chat server %1: it stopped reading what the "
                             "program sent.")
                  .arg(listener.serverAddress().toString()));
    EXPECT_FALSE(session.isConnected());
}

// A link that goes silent without a close: after a quiet spell the session asks with a PING of
// its own, an answer keeps the connection, and none ends it with the reason.
TEST_F(ChatSessionTest, SilentLinkIsAskedThenGivenUpOn)
{
    auto *quiet = session.findChild<QTimer *>(QStringLiteral("chatQuietTimer"));
    auto *answer = session.findChild<QTimer *>(QStringLiteral("chatAnswerDeadline"));
    ASSERT_NE(quiet, nullptr);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(quiet->interval(), 90000);
    EXPECT_EQ(answer->interval(), 60000);
    quiet->setInterval(400);
    answer->setInterval(400);
    ASSERT_NO_FATAL_FAILURE(welcome());
    QSignalSpy lost(&session, &ChatSession::connectionLost);

    // Lines keep the link alive without a question.
    for (int i = 0; i < 6; ++i) {
        peer->write(":srv NOTICE ace :still here\r\n");
        QTest::qWait(100);
    }
    EXPECT_FALSE(received.contains("PING "));

    ASSERT_TRUE(receivedContains("PING :", 2000));
    peer->write(":srv PONG srv :" + listener.serverAddress().toString().toUtf8() + "\r\n");
    QTest::qWait(600);
    EXPECT_TRUE(lost.isEmpty());

    ASSERT_TRUE(lost.wait(3000));
    EXPECT_EQ(lost.at(0).at(0).toString(),
              QStringLiteral("Lost the connection to the chat server: it stopped answering."));
    EXPECT_GE(received.count("PING :"), 2);
}

// A server that closes before its welcome, as a TLS port does with a plain connection: a failure
// with a hint at the settings, or in the server's own words when it gave some.
TEST_F(ChatSessionTest, ClosedBeforeTheWelcomeIsAFailure)
{
    for (const bool withError : {false, true}) {
        SCOPED_TRACE(withError ? "with ERROR" : "without a word");
        ASSERT_NO_FATAL_FAILURE(connectSession());
        QSignalSpy failed(&session, &ChatSession::connectFailed);
        QSignalSpy lost(&session, &ChatSession::connectionLost);
        if (withError)
            peer->write("ERROR :Closing link: (ace@127.0.0.1) [K-Lined: go away]\r\n");
        peer->flush();
        peer->disconnectFromHost();
        ASSERT_TRUE(failed.wait(5000));
        EXPECT_EQ(failed.at(0).at(0).toString(),
                  withError ? QStringLiteral("The chat server closed the connection before its "
                                             "welcome: Closing link: (ace@127.0.0.1) [K-Lined: go "
                                             "away].")
                            : QStringLiteral("The chat server closed the connection before its "
                                             "welcome. If it takes TLS, set IRCTLS=yes in "
                                             "settings.ini; check IRCPort."));
        EXPECT_EQ(failed.at(0).at(1).value<chat::ConnectFailure>(),
                  chat::ConnectFailure::ClosedBeforeWelcome);
        EXPECT_TRUE(lost.isEmpty());
        peer = nullptr;
        received.clear();
        partial.clear();
    }
}

// What calls for the player: a message naming them or to them alone, a notice to them; never a
// server's notice, a notice to the channel or the player's own line.
struct AttentionCase {
    const char *name;
    QByteArray line;
    bool wanted;
};

void PrintTo(const AttentionCase &c, std::ostream *os)
{
    *os << c.name;
}

class Attention : public ChatSessionTest, public ::testing::WithParamInterface<AttentionCase> {};

TEST_P(Attention, IsWantedOnlyForThePlayer)
{
    ASSERT_NO_FATAL_FAILURE(welcome());
    QSignalSpy wanted(&session, &ChatSession::attentionWanted);
    peer->write(GetParam().line + "\r\n:srv NOTICE ace :marker\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return newTranscript().contains("marker"); }, 5000));
    EXPECT_EQ(wanted.size(), GetParam().wanted ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Attention,
    ::testing::Values(
        AttentionCase{"NoticeToThePlayer", ":bob!b@h NOTICE ace :your turn", true},
        AttentionCase{"NoticeToThePlayerInAnotherCase", ":bob!b@h NOTICE ACE :your turn", true},
        AttentionCase{"PrivateMessage", ":bob!b@h PRIVMSG ace :psst", true},
        AttentionCase{"NamedInTheChannel", ":bob!b@h PRIVMSG #skirmora :ace: ready?", true},
        AttentionCase{"ChannelMessage", ":bob!b@h PRIVMSG #skirmora :ready?", false},
        AttentionCase{"NoticeToTheChannel", ":bob!b@h NOTICE #skirmora :ace ready?", false},
        AttentionCase{"ServersNotice", ":srv NOTICE ace :*** You are connected", false},
        AttentionCase{"PlayersOwnNotice", ":ace!a@h NOTICE ace :note to self", false}),
    [](const auto &info) { return std::string(info.param.name); });

// The welcome's status names the network its 005 gives, AfterNET as before.
TEST_F(ChatSessionTest, WelcomeNamesTheNetwork)
{
    for (const char *network : {"OtherNet", "AfterNET", "afternet"}) {
        SCOPED_TRACE(network);
        QSignalSpy status(&session, &ChatSession::statusChanged);
        ASSERT_NO_FATAL_FAILURE(connectSession());
        const QString marker = QStringLiteral("marker ") + QLatin1String(network);
        peer->write(Welcome);
        peer->write(":srv 005 ace CASEMAPPING=rfc1459 NETWORK=" + QByteArray(network) +
                    " :are supported by this server\r\n:srv NOTICE ace :" + marker.toUtf8() +
                    "\r\n");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return session.transcript().text().contains(marker); }, 5000));
        const QString expected = qstrcmp(network, "OtherNet") == 0
                                     ? QStringLiteral("Connected to OtherNet IRC Server.")
                                     : QStringLiteral("Connected to AfterNET IRC Server.");
        ASSERT_FALSE(status.isEmpty());
        EXPECT_EQ(status.last().at(0).toString(), expected);
        peer->abort();
        peer = nullptr;
        received.clear();
        partial.clear();
    }
}

// A connection that is never made ends at the time limit, as a failure the player is told of,
// and nothing goes out. The stand-in socket never gets past connecting.
class NeverConnectingSocket : public QTcpSocket {
public:
    void connectToHost(const QString &, quint16, OpenMode, NetworkLayerProtocol) override
    {
        setSocketState(QAbstractSocket::ConnectingState);
    }
};

TEST(ChatSessionConnect, NeverMadeEndsAtTheTimeLimit)
{
    auto *socket = new NeverConnectingSocket;
    ChatSession session;
    session.setSocket(socket);
    auto *limit = session.findChild<QTimer *>(QStringLiteral("chatConnectDeadline"));
    ASSERT_NE(limit, nullptr);
    limit->setInterval(200); // 30 s in the program
    QSignalSpy failed(&session, &ChatSession::connectFailed);
    QSignalSpy connected(&session, &ChatSession::connected);
    session.connectTo(QStringLiteral("chat.example"), QStringLiteral("pass"),
                      QStringLiteral("ace"));
    EXPECT_EQ(socket->state(), QAbstractSocket::ConnectingState);
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_EQ(failed.at(0).at(0).toString(),
              QStringLiteral("Could not reach the chat server chat.example: the server did not "
                             "answer within 30 seconds."));
    EXPECT_EQ(socket->state(), QAbstractSocket::UnconnectedState);
    QTest::qWait(300);
    EXPECT_EQ(failed.size(), 1);
    EXPECT_TRUE(connected.isEmpty());
}

} // namespace
