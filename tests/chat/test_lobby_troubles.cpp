// What players hit in the lobby, the window against a real IRC server on loopback: kicked, banned,
// removed by the network, long and empty messages, formatting codes, where the typing goes.
#include "app/main_window.h"
#include "support/form_controls.h"
#include "support/headless_dialogs.h"
#include "support/irc_server.h"
#include "support/qt_printers.h"
#include "support/test_support.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using testsupport::FormControls;
using testsupport::IrcClient;
using testsupport::IrcServer;

constexpr int ServerByte = 63; // inspircd on 127.0.0.63, the other player on 127.0.0.163

const QString Welcomed = QStringLiteral("Connected to AfterNET IRC Server.");
const QString NotInChannel =
    QStringLiteral("Not sent: you are not in #skirmora. Type /join to return.");

const QRegularExpression OwnEntry(QStringLiteral("^@?ace$"));

QStringList entries(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    texts.sort();
    return texts;
}

class LobbyTroubleTest : public testsupport::SuiteIrcServerTest<ServerByte> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ensureServerRunning()) << server->output().toStdString();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(testsupport::writeFile(folder.filePath(QStringLiteral("settings.ini")),
                                           "IRCServer=" + server->address().toUtf8() + "\r\n"));
        window = std::make_unique<frmMain>(folder.path());
        form.emplace(*window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        form.reset();
        window.reset();
    }

    // Another player, in the channel before the lobby's player and so its operator; a nickname
    // of each test's own, since the server may not yet have seen the last test's player go.
    std::unique_ptr<IrcClient> channelOperator(const QString &channel = QStringLiteral("#skirmora"))
    {
        auto client = std::make_unique<IrcClient>(server->clientAddress());
        EXPECT_TRUE(client->connectTo(server->address()));
        EXPECT_TRUE(client->registerAs(operatorNick()));
        EXPECT_TRUE(client->join(channel)) << client->lines().join(u'\n').toStdString();
        return client;
    }

    // Connects as ace and waits until the lobby lists the player in the channel.
    void enterLobby()
    {
        form->txtIRCNick->setText(QStringLiteral("ace"));
        form->cmdIRCConnect->click();
        ASSERT_TRUE(statusIs(Welcomed)) << form->lblStatus->text().toStdString();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return entries(form->lstChatUsers).filter(OwnEntry).size() == 1; }, 5000))
            << entries(form->lstChatUsers).join(u' ').toStdString();
    }

    static QString operatorNick()
    {
        return QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
            .left(20);
    }

    bool statusIs(const QString &text, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return form->lblStatus->text() == text; }, timeoutMs);
    }

    void say(const QString &text)
    {
        form->txtChatMsg->setText(text);
        QTest::keyClick(form->txtChatMsg, Qt::Key_Return);
    }

    // The texts of the lobby player's channel messages a client received so far.
    static QStringList heard(const IrcClient &client)
    {
        QStringList texts;
        const QString marker = QStringLiteral(" PRIVMSG #skirmora :");
        for (const QString &line : client.lines())
            if (line.startsWith(QLatin1String(":ace!")) &&
                line.contains(marker, Qt::CaseInsensitive))
                texts << line.mid(line.indexOf(marker, 0, Qt::CaseInsensitive) + marker.size());
        return texts;
    }

    // A private line of the other player's, once the lobby shows it: what the lobby sent before
    // has reached the server, and the server's answers to it have come.
    ::testing::AssertionResult roundTrip(IrcClient &client)
    {
        client.send(QStringLiteral("PRIVMSG ace :over"));
        if (QTest::qWaitFor(
                [&] { return form->chatTranscript().contains(QLatin1String(":over\r\n")); }, 5000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << form->chatTranscript().right(400).toStdString();
    }

    QTemporaryDir folder;
    dialogs::ScopedHeadless headless;
    std::unique_ptr<frmMain> window;
    std::optional<FormControls> form;
};

// The channel spelt otherwise by whoever made it is the lobby's all the same.
TEST_F(LobbyTroubleTest, KickedPlayerIsToldAndJoinsAgain)
{
    auto wingman = channelOperator(QStringLiteral("#SkirMora"));
    ASSERT_NO_FATAL_FAILURE(enterLobby());
    const QStringList users{u'@' + operatorNick(), "ace"};
    EXPECT_EQ(entries(form->lstChatUsers), users);
    ASSERT_FALSE(wingman->waitForLine(QStringLiteral(":ace!")).isEmpty()); // the first JOIN

    wingman->send(QStringLiteral("KICK #SkirMora ace :\x02go\x02 away"));
    EXPECT_TRUE(statusIs(QStringLiteral("Kicked from #skirmora by ") + operatorNick() +
                         QStringLiteral(": go away. Type /join to return.")))
        << form->lblStatus->text().toStdString();
    EXPECT_EQ(form->lstChatUsers->count(), 0);

    // Outside the channel a message is neither sent nor shown as sent, and waits in the box.
    say(QStringLiteral("let me back in"));
    EXPECT_EQ(form->lblStatus->text(), NotInChannel);
    EXPECT_EQ(form->txtChatMsg->text(), QStringLiteral("let me back in"));
    say(QStringLiteral("/me sulks"));
    EXPECT_EQ(form->lblStatus->text(), NotInChannel);
    // The lobby has one channel.
    say(QStringLiteral("/join #elsewhere"));
    EXPECT_EQ(form->lblStatus->text(),
              QStringLiteral("Not sent: the lobby's one channel is #skirmora."));
    EXPECT_EQ(form->txtChatMsg->text(), QStringLiteral("/join #elsewhere"));
    ASSERT_TRUE(roundTrip(*wingman));
    EXPECT_FALSE(form->chatTranscript().contains(QLatin1String(">> let me back in")));
    EXPECT_FALSE(form->chatTranscript().contains(QLatin1String("sulks")));
    EXPECT_FALSE(form->chatTranscript().contains(QLatin1String("#elsewhere")));

    say(QStringLiteral("/join #SKIRMORA"));
    EXPECT_TRUE(form->txtChatMsg->text().isEmpty());
    EXPECT_TRUE(wingman->waitForLine(QStringLiteral(":ace!")).contains(QLatin1String(" JOIN ")));
    EXPECT_TRUE(statusIs(Welcomed)) << form->lblStatus->text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return entries(form->lstChatUsers) == users; }, 5000))
        << entries(form->lstChatUsers).join(u' ').toStdString();
    say(QStringLiteral("let me back in"));
    EXPECT_FALSE(wingman->waitForLine(QStringLiteral(" PRIVMSG #SkirMora :let me")).isEmpty());
    EXPECT_EQ(heard(*wingman), QStringList{"let me back in"});
    EXPECT_TRUE(form->chatTranscript().contains(QLatin1String(">> let me back in\r\n")));
}

// Banned before the lobby opens: the welcome's JOIN is refused, and so is a message that was
// typed before the refusal came; it goes back to the box.
TEST_F(LobbyTroubleTest, BannedPlayerIsRefusedAndKeepsWhatWasTyped)
{
    auto wingman = channelOperator();
    wingman->send(QStringLiteral("MODE #skirmora +b ace!*@*"));
    ASSERT_FALSE(wingman->waitForLine(QStringLiteral(" MODE #skirmora +b")).isEmpty());

    form->txtIRCNick->setText(QStringLiteral("ace"));
    form->cmdIRCConnect->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->fraLobby->isEnabled(); }, 10000));
    QTest::keyClick(form->txtChatMsg, Qt::Key_Return); // "Hello", at once
    const QString refused =
        QStringLiteral("Could not join #skirmora: Cannot join channel (you're banned).");
    EXPECT_TRUE(statusIs(refused)) << form->lblStatus->text().toStdString();
    EXPECT_EQ(form->txtChatMsg->text(), QStringLiteral("Hello"));
    EXPECT_EQ(form->lstChatUsers->count(), 0);

    say(QStringLiteral("why?"));
    EXPECT_EQ(form->lblStatus->text(), NotInChannel);
    EXPECT_EQ(form->txtChatMsg->text(), QStringLiteral("why?"));
    say(QStringLiteral("/join"));
    EXPECT_TRUE(statusIs(refused)) << form->lblStatus->text().toStdString();
    ASSERT_TRUE(roundTrip(*wingman));
    EXPECT_FALSE(form->chatTranscript().contains(QLatin1String(">> ")));
    EXPECT_TRUE(heard(*wingman).isEmpty());
    EXPECT_EQ(form->lstChatUsers->count(), 0);

    // Unbanned, the player gets in.
    wingman->send(QStringLiteral("MODE #skirmora -b ace!*@*"));
    ASSERT_FALSE(wingman->waitForLine(QStringLiteral(" MODE #skirmora -b")).isEmpty());
    say(QStringLiteral("/join"));
    EXPECT_TRUE(statusIs(Welcomed)) << form->lblStatus->text().toStdString();
    say(QStringLiteral("thanks"));
    EXPECT_FALSE(wingman->waitForLine(QStringLiteral(" PRIVMSG #skirmora :thanks")).isEmpty());
    EXPECT_EQ(heard(*wingman), QStringList{"thanks"});
}

// The network bans the player: the server's own words say why the connection ended.
TEST_F(LobbyTroubleTest, BanFromTheNetworkIsTheReasonOfTheLoss)
{
    auto wingman = channelOperator();
    ASSERT_NO_FATAL_FAILURE(enterLobby());
    wingman->send(QStringLiteral("OPER %1 %1").arg(IrcServer::operName()));
    ASSERT_FALSE(wingman->waitForLine(QStringLiteral(" 381 ")).isEmpty())
        << wingman->lines().join(u'\n').toStdString();
    // The lobby's player connects from 127.0.0.1, the other player from an address of its own.
    wingman->send(QStringLiteral("GLINE *@127.0.0.1 60 :no cheating"));
    const QString lost = QStringLiteral("Lost the connection to the chat server: ");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->lblStatus->text().startsWith(lost); }, 10000))
        << form->lblStatus->text().toStdString();
    EXPECT_TRUE(form->lblStatus->text().contains(QLatin1String("G-lined: no cheating"),
                                                 Qt::CaseInsensitive))
        << form->lblStatus->text().toStdString() << "\n"
        << form->chatTranscript().right(300).toStdString();
    // The loss as the transcript tells it, then when the lobby tries again.
    const QString status = form->lblStatus->text();
    const QString loss = status.left(status.indexOf(QLatin1String(" Trying again at ")));
    EXPECT_NE(loss, status);
    EXPECT_TRUE(loss.endsWith(u'.'));
    EXPECT_EQ(form->chatTranscript().count(loss), 1);
    EXPECT_TRUE(form->fraIRC->isVisible());
    wingman->send(QStringLiteral("GLINE *@127.0.0.1"));
    EXPECT_FALSE(wingman->waitForLine(QStringLiteral("G-line")).isEmpty())
        << wingman->lines().join(u'\n').toStdString();
}

// A message longer than a server relays arrives whole, in lines each shown as sent.
TEST_F(LobbyTroubleTest, LongMessageArrivesWhole)
{
    auto wingman = channelOperator();
    ASSERT_NO_FATAL_FAILURE(enterLobby());
    QStringList words;
    for (int i = 0; words.join(u' ').size() < 720; ++i)
        words << QString::fromUtf8("caf\xc3\xa9-%1").arg(i) << QStringLiteral("over the ridge");
    const QString text = words.join(u' ');
    ASSERT_GT(text.size(), 720);

    say(text);
    EXPECT_TRUE(form->txtChatMsg->text().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard(*wingman).join(u' ') == text; }, 10000))
        << heard(*wingman).join(u'|').toStdString();
    const QStringList pieces = heard(*wingman);
    EXPECT_EQ(pieces.size(), 2);
    for (const QString &line : wingman->lines())
        EXPECT_LE(line.toUtf8().size() + 2, 512) << line.toStdString();
    QString shown;
    for (const QString &piece : pieces)
        shown += QStringLiteral(">> ") + piece + QStringLiteral("\r\n");
    EXPECT_TRUE(form->chatTranscript().endsWith(shown))
        << form->chatTranscript().right(900).toStdString();
}

TEST_F(LobbyTroubleTest, EmptyEnterSendsAndShowsNothing)
{
    auto wingman = channelOperator();
    ASSERT_NO_FATAL_FAILURE(enterLobby());
    const QString before = form->chatTranscript();
    say(QString());
    say(QStringLiteral("    "));
    ASSERT_TRUE(roundTrip(*wingman));
    EXPECT_TRUE(heard(*wingman).isEmpty());
    EXPECT_FALSE(form->chatTranscript().contains(QLatin1String(" 412 ")));
    EXPECT_FALSE(form->chatTranscript().mid(before.size()).contains(QLatin1String(">>")));
}

TEST_F(LobbyTroubleTest, FormattingCodesAreLeftOutOfTheTranscript)
{
    auto wingman = channelOperator();
    ASSERT_NO_FATAL_FAILURE(enterLobby());
    wingman->sendRaw("PRIVMSG #skirmora :\x02"
                     "bold\x02 \x03"
                     "04,12red\x03 \x1d"
                     "it\x0f \x1b[0m\x07!\r\n");
    const QString shown = QStringLiteral(" PRIVMSG #skirmora :bold red it \u241b[0m\u2407!");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form->chatTranscript().contains(shown + QStringLiteral("\r\n")); }, 5000))
        << form->chatTranscript().right(300).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->chatShown().contains(shown + u'\n'); }, 5000));
}

// The typing goes where the player looks: the message box once the lobby opens, the server list
// once a scan has filled it.
TEST_F(LobbyTroubleTest, FocusFollowsWhatOpens)
{
    ASSERT_NO_FATAL_FAILURE(enterLobby());
    EXPECT_EQ(window->focusWidget(), form->txtChatMsg);

    form->TabStrip1->setCurrentIndex(1);
    form->cmdScan->setFocus();
    ASSERT_TRUE(form->scanAndWait());
    EXPECT_TRUE(form->lblStatus->text().startsWith(QLatin1String("Finished Game Scan")))
        << form->lblStatus->text().toStdString();
    EXPECT_EQ(window->focusWidget(), form->lstGames.get());
}

} // namespace
