#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct CloseCase {
    const char *mode;
};

class ShutdownTest : public ::testing::TestWithParam<CloseCase> {};

// The close from inside a wait ends the process at once with status 0: no statement after the
// wait runs, and the chat connection is dropped with nothing sent.
TEST_P(ShutdownTest, CloseInsideWaitEndsProcess)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));

    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(CLOSE_DURING_WAIT),
                  {QString::number(server.serverPort()), QString::fromLatin1(GetParam().mode)});
    ASSERT_TRUE(program.waitForStarted(5000));

    ASSERT_TRUE(server.waitForNewConnection(10000));
    QTcpSocket *peer = server.nextPendingConnection();
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT(
        (received += peer->readAll(), peer->state() == QAbstractSocket::UnconnectedState), 10000);
    received += peer->readAll();

    ASSERT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardOutput(), QByteArray());
    EXPECT_EQ(received, QByteArray());
    EXPECT_LT(clock.elapsed(), 4000); // long before the 5 s waits would have ended
}

INSTANTIATE_TEST_SUITE_P(Waits, ShutdownTest,
                         ::testing::Values(CloseCase{"single"}, CloseCase{"nested"}),
                         [](const auto &info) { return std::string(info.param.mode); });

} // namespace
