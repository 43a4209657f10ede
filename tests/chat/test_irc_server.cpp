// The test IRC server and the scripted client that the chat and scan tests build on.
#include "support/irc_server.h"

#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::IrcClient;
using testsupport::IrcServer;

// Goes through connecting, registering and joining in that order, each step asserted because the
// next depends on it.
TEST(IrcServerFixture, WelcomesAsAfterNetAndReportsTheClientsOwnAddressInWho)
{
    IrcServer server(62);
    ASSERT_TRUE(server.start()) << server.output().toStdString();

    IrcClient client(server.clientAddress());
    ASSERT_TRUE(client.connectTo(server.address()));
    ASSERT_TRUE(client.registerAs(QStringLiteral("wingman")));
    EXPECT_TRUE(
        client.lines().join(u'\n').contains(QLatin1String("Welcome to the AfterNET IRC Network")));
    ASSERT_TRUE(client.join(QStringLiteral("#skirmora")));

    client.send(QStringLiteral("WHO #skirmora"));
    const QString who = client.waitForLine(QStringLiteral(" 352 "));
    EXPECT_TRUE(who.contains(QLatin1Char(' ') + server.clientAddress() + QLatin1Char(' ')))
        << who.toStdString();
}

TEST(IrcServerFixture, StopsAndStartsAgainOnTheSameAddress)
{
    IrcServer server(62);
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    IrcClient client(server.clientAddress());
    ASSERT_TRUE(client.connectTo(server.address()));

    server.stop();
    EXPECT_FALSE(server.isRunning());
    // The client learns of the closed connection through its event loop, so the test has to wait
    // while events run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !client.isConnected(); }, 5000));
    // A fresh socket shows that nothing listens on the port any more, which the old client's
    // disconnect alone does not prove.
    QTcpSocket refused;
    refused.connectToHost(server.address(), IrcServer::Port);
    EXPECT_FALSE(refused.waitForConnected(2000));

    ASSERT_TRUE(server.start()) << server.output().toStdString();
    // A new client has to register from the beginning, which shows that the restarted server
    // serves a whole session.
    IrcClient again(server.clientAddress());
    ASSERT_TRUE(again.connectTo(server.address()));
    EXPECT_TRUE(again.registerAs(QStringLiteral("wingman")));
}

} // namespace
