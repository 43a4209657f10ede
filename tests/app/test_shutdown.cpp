#include "support/test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Where the program's chat connects: its port is fixed, so the address keeps apart from the
// other tests' servers.
const QString ChatAddress = QStringLiteral("127.0.0.252");
const QByteArray Registration = "PASS pass\r\nUSER ace 0 * ace\r\nNICK ace\r\n";

struct CloseCase {
    const char *mode;
};

class ShutdownTest : public ::testing::TestWithParam<CloseCase> {};

// The close ends the process at once with status 0, whatever the window was doing: the event
// loop quits, nothing is left running, and the chat connection is dropped with no farewell.
TEST_P(ShutdownTest, CloseEndsTheProcessAtOnce)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(ChatAddress), 6667))
        << server.errorString().toStdString();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(testsupport::writeFile(folder.filePath(QStringLiteral("settings.ini")),
                                       "IRCServer=" + ChatAddress.toUtf8() + "\r\n"));
    // Game servers that never answer: each probe waits its whole time.
    ASSERT_TRUE(testsupport::writeFile(folder.filePath(QStringLiteral("ips.txt")),
                                       "127.0.0.250\r\n127.0.0.251\r\n127.0.0.253\r\n"));

    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(CLOSE_DURING_WORK),
                  {QString::fromLatin1(GetParam().mode), folder.path()});
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(program.waitForFinished(10000));
    const qint64 tookMs = clock.elapsed();

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardOutput(), QByteArray());
    EXPECT_LT(tookMs, 4000);

    QByteArray received;
    if (server.hasPendingConnections() || server.waitForNewConnection(0)) {
        QTcpSocket *peer = server.nextPendingConnection();
        while (peer->waitForReadyRead(1000))
            received += peer->readAll();
        received += peer->readAll();
    }
    // At most the registration, as far as it had gone out: no farewell.
    EXPECT_TRUE(Registration.startsWith(received)) << received.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Work, ShutdownTest,
                         ::testing::Values(CloseCase{"connecting"}, CloseCase{"welcome"},
                                           CloseCase{"scan"}, CloseCase{"dialog"}),
                         [](const auto &info) { return std::string(info.param.mode); });

} // namespace
