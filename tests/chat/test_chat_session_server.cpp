// The chat session on its own, without a window, against a real IRC server: Debian's inspircd,
// with another player in the lobby. On Linux the test starts the server; in the Windows build,
// run under Wine, it is the one the test driver runs on the Linux side
// (DOODAHRIX_LINUX_IRC_SERVER), since Wine cannot start a Linux program and keep hold of it.
#include "chat/chat_session.h"
#include "support/irc_server.h"

#include <QSignalSpy>
#include <QTest>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <memory>

namespace {

using chat::ChatSession;
using testsupport::IrcClient;
using testsupport::IrcServer;

constexpr int ServerByte = 68; // inspircd on 127.0.0.68 (or the next free byte) on Linux

TEST(ChatSessionOnAServer, JoinsTalksAndHearsTheLobby)
{
    QString server = qEnvironmentVariable("DOODAHRIX_LINUX_IRC_SERVER");
    QString playerAddress = QStringLiteral("127.0.0.1");
    std::unique_ptr<IrcServer> own;
    if (server.isEmpty()) {
        own = std::make_unique<IrcServer>(ServerByte);
        ASSERT_TRUE(own->start()) << own->output().toStdString();
        server = own->address();
        playerAddress = own->clientAddress();
    }
    IrcClient kestrel(playerAddress);
    ASSERT_TRUE(kestrel.connectTo(server));
    ASSERT_TRUE(kestrel.registerAs(QStringLiteral("Kestrel")));
    ASSERT_TRUE(kestrel.join(QStringLiteral("#skirmora")));

    ChatSession session;
    QStringList names;
    QObject::connect(&session, &ChatSession::namesReplaced, &session,
                     [&](const QStringList &given) { names = given; });
    QSignalSpy welcomed(&session, &ChatSession::welcomed);
    session.connectTo(server, QStringLiteral("pass"), QStringLiteral("Session"));
    ASSERT_TRUE(welcomed.wait(10000));
    ASSERT_FALSE(kestrel.waitForLine(QStringLiteral(":Session!")).isEmpty()) << "no JOIN";
    // The first in the channel holds its operator's mark.
    ASSERT_TRUE(QTest::qWaitFor([&] { return names.contains(QStringLiteral("@Kestrel")); }, 5000));

    kestrel.send(QStringLiteral("PRIVMSG #skirmora :Anyone flying tonight?"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return session.transcript().text().contains("Anyone flying tonight?"); }, 5000));
    ASSERT_TRUE(session.sendMessage(QStringLiteral("Count me in")));
    EXPECT_FALSE(kestrel.waitForLine(QStringLiteral("PRIVMSG #skirmora :Count me in")).isEmpty());

    // The scan's question: where each player of the lobby is.
    ASSERT_TRUE(session.requestChannelHosts());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.channelHostsPending(); }, 5000));
    EXPECT_EQ(session.lobby().hostOf(QStringLiteral("Kestrel")), playerAddress);

    // Closing drops the connection with no farewell of the session's own.
    session.abort();
    const QString quit = kestrel.waitForLine(QStringLiteral(":Session!"));
    EXPECT_TRUE(quit.contains(QStringLiteral(" QUIT "))) << quit.toStdString();
    EXPECT_FALSE(quit.contains(QStringLiteral("Quit:"))) << quit.toStdString();
}

} // namespace
