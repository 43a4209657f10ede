// Where a scan's queries may go, whatever the file or the chat server names: every datagram the
// process sends passes through sendmsg() and sendto() here, which keep the destination of each
// to the game's port, so a query to a non-unicast address shows even where no route would carry
// it.
#include "scan/game_scan.h"
#include "scan/scan_engine.h"

#include "support/form_controls.h"
#include "support/test_support.h"

#include "fake_scan_context.h"
#include "game_server_stub.h"
#include "scan_run.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace {

std::mutex sentLock;
std::vector<quint32> sentTo; // IPv4 destinations of datagrams to the game's port, in order

void keep(const void *name, socklen_t length)
{
    if (!name || length < static_cast<socklen_t>(sizeof(sockaddr_in)))
        return;
    const auto *address = static_cast<const sockaddr_in *>(name);
    // The test's game servers answer too, from that port: only queries go to it.
    if (address->sin_family != AF_INET || ntohs(address->sin_port) != probe::Port)
        return;
    const std::lock_guard<std::mutex> hold(sentLock);
    sentTo.push_back(ntohl(address->sin_addr.s_addr));
}

} // namespace

extern "C" ssize_t sendmsg(int socket, const msghdr *message, int flags)
{
    using Real = ssize_t (*)(int, const msghdr *, int);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "sendmsg"));
    if (message)
        keep(message->msg_name, message->msg_namelen);
    return real(socket, message, flags);
}

extern "C" ssize_t sendto(int socket, const void *buffer, size_t length, int flags,
                          const sockaddr *to, socklen_t toLength)
{
    using Real = ssize_t (*)(int, const void *, size_t, int, const sockaddr *, socklen_t);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "sendto"));
    keep(to, toLength);
    return real(socket, buffer, length, flags, to, toLength);
}

// Game servers of this test live on 127.0.0.70 to 127.0.0.79; the lobby's silent hosts on
// 127.1.x.x.
namespace {

using scantest::GameServerStub;
using scantest::makeReply;

std::vector<quint32> takeSent()
{
    const std::lock_guard<std::mutex> hold(sentLock);
    return std::exchange(sentTo, {});
}

QStringList texts(const std::vector<quint32> &addresses)
{
    QStringList shown;
    for (const quint32 address : addresses)
        shown << QHostAddress(address).toString();
    return shown;
}

std::unique_ptr<GameServerStub> answeringServer(const char *address)
{
    auto server = std::make_unique<GameServerStub>(QString::fromLatin1(address));
    EXPECT_TRUE(server->isListening()) << address;
    server->answerWith({makeReply(address, "mode", "level", 3, 8)});
    return server;
}

class ScanAimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        engine.setSchedule(scantest::quickSchedule());
        context.follow(engine, gameScan);
        takeSent();
    }

    void writeIps(const QByteArray &content)
    {
        ASSERT_TRUE(testsupport::writeFile(QDir(folder.path()).filePath("ips.txt"), content));
    }

    void scan(int timeoutMs = 20000)
    {
        QSignalSpy finished(&gameScan, &scan::GameScan::finished);
        gameScan.start();
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(timeoutMs));
    }

    QTemporaryDir folder;
    scan::ScanEngine engine;
    scantest::FakeScanContext context;
    scan::GameScan gameScan{engine, context, folder.path()};
};

// The addresses no query may go to, from the file and from a chat server alike, and numbers the
// resolver would read as addresses: none is ever sent a datagram.
TEST_F(ScanAimTest, NothingGoesToAnAddressOfMoreThanOneHost)
{
    auto fromFile = answeringServer("127.0.0.70");
    auto fromLobby = answeringServer("127.0.0.71");
    const QStringList refused = {
        "0.0.0.0",   "0.1.2.3",         "224.0.0.1",       "239.255.255.250", "240.0.0.1",
        "250.1.2.3", "255.255.255.255", "000.000.000.000", "0x7f.0.0.1",      "2130706433",
        "127.1"};
    QByteArray ips = "127.0.0.70\r\n";
    for (const QString &address : refused)
        ips += address.toLatin1() + "\r\n";
    writeIps(ips);
    QList<scan::LobbyHost> lobby{{"ace", "127.0.0.71"}};
    for (const QString &address : refused)
        lobby.append({"p" + QString::number(lobby.size()), address});
    context.answerWith(lobby, 50);

    ASSERT_NO_FATAL_FAILURE(scan());

    EXPECT_EQ(context.rowAddresses(), (QStringList{"127.0.0.70", "127.0.0.71"}));
    const std::vector<quint32> sent = takeSent();
    EXPECT_EQ(texts(sent), (QStringList{"127.0.0.70", "127.0.0.71"}));
    EXPECT_EQ(engine.counts().refused, 8); // the lobby's repeats of the file's are the same
    EXPECT_EQ(engine.counts().skipped, 3);
    EXPECT_EQ(context.lastStatus(),
              "Finished Game Scan. 3 lines of ips.txt could not be read as addresses.");
}

// A scan's sockets after they are bound carry no broadcast permission.
TEST_F(ScanAimTest, SocketsMayNotBroadcast)
{
    writeIps("127.0.0.72\r\n");
    GameServerStub server(QStringLiteral("127.0.0.72")); // silent: the scan stays a while
    ASSERT_TRUE(server.isListening());
    gameScan.start();
    for (const char *name : {"WSProbe", "WSProbe2", "WSProbe3"}) {
        auto *socket = testsupport::control<QUdpSocket>(engine, name);
        ASSERT_EQ(socket->state(), QAbstractSocket::BoundState) << name;
        int broadcast = -1;
        socklen_t length = sizeof broadcast;
        ASSERT_EQ(::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET,
                               SO_BROADCAST, &broadcast, &length),
                  0);
        EXPECT_EQ(broadcast, 0) << name;
    }
    gameScan.stop();
}

// Loopback is this machine: a chat server elsewhere that names it as a player's host is lying,
// and the player's own file may still name it.
TEST_F(ScanAimTest, LoopbackFromTheLobbyOnlyFromAChatServerOnThisMachine)
{
    auto fromFile = answeringServer("127.0.0.73");
    auto fromLobby = answeringServer("127.0.0.74");
    writeIps("127.0.0.73\r\n");
    for (const bool onLoopback : {false, true}) {
        SCOPED_TRACE(onLoopback ? "chat server on loopback" : "chat server elsewhere");
        context.onLoopback = onLoopback;
        // The name of this machine stands for loopback just the same.
        context.answerWith({{"ace", "127.0.0.74"}, {"bob", "localhost"}}, 50);
        context.rows.clear();
        takeSent();

        ASSERT_NO_FATAL_FAILURE(scan());

        const QStringList rows = context.rowAddresses();
        if (onLoopback) {
            EXPECT_TRUE(rows.contains("127.0.0.73") && rows.contains("127.0.0.74"));
        } else {
            EXPECT_EQ(rows, QStringList{"127.0.0.73"});
            EXPECT_EQ(texts(takeSent()), QStringList{"127.0.0.73"});
            EXPECT_EQ(engine.counts().refused, 2);
        }
    }
}

// A chat server that names a hundred thousand hosts: the first thousand are asked, three times at
// most each, and the status says how many were left out.
TEST_F(ScanAimTest, AHundredThousandLobbyHostsCostAtMostThreeThousandDatagrams)
{
    scan::ScanSchedule quick = scantest::quickSchedule();
    quick.paceUs = 100;
    quick.resendUs = 20000;
    quick.giveUpUs = 40000;
    engine.setSchedule(quick);
    writeIps("");
    QList<scan::LobbyHost> lobby;
    for (int i = 0; i < 100000; ++i)
        lobby.append({QStringLiteral("p%1").arg(i),
                      QStringLiteral("127.1.%1.%2").arg(i / 250).arg(i % 250 + 1)});
    context.answerWith(lobby, 0);

    ASSERT_NO_FATAL_FAILURE(scan(60000));

    const std::vector<quint32> sent = takeSent();
    EXPECT_LE(sent.size(), 3000u);
    EXPECT_EQ(engine.counts().candidates, scan::ScanEngine::MaxLobbyHosts);
    EXPECT_EQ(engine.counts().leftOut, 99000);
    EXPECT_EQ(context.lastStatus(),
              "Finished Game Scan: no servers answered. 99,000 more lobby hosts were not probed.");
}

} // namespace
