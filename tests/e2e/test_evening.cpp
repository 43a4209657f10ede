// A player's evening with the real program in a real window: chat with two other players, scan
// for their games and the one in ips.txt, write them into the game's user.ini, start the game,
// and close the window. The test drives the window only as a player does (mouse and keyboard
// through the X server) and reads what a player can see: the controls through the accessibility
// interface a screen reader uses, the other players' chat, the files and the started game.

#include "game_server_stand_in.h"
#include "program_fixture.h"

#include "app/form_layout.h"
#include "app/main_window.h"
#include "support/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

using namespace e2e;

namespace {

// The IRC server at 127.0.0.77, or the next byte free: its fixture holds that address and the
// two it lends for players, where the test also puts its game servers.
constexpr int ServerByte = 77;
constexpr qint64 GameLength = 290816;

// The places of the lobby's settings frame and what it holds, which the layout never moves.
constexpr TwipRect FraIRC{120, 240, 3375, 1455};
constexpr TwipRect TxtIRCNick{960, 360, 2175, 375};
constexpr TwipRect CmdIRCConnect{1560, 840, 1575, 375};

// The stand-in game: a shell script, padded to the length of the supported executable, that
// writes the folder it was started in to a file the test reads.
QByteArray standInGame(const QString &recordPath)
{
    QByteArray script = "#!/bin/sh\npwd > '" + QFile::encodeName(recordPath) + "'\nexit 0\n";
    script += '#';
    script += QByteArray(GameLength - script.size() - 1, ' ');
    script += '\n';
    return script;
}

// The rows of the server list, each as its six cells, from the list's accessible cells.
QList<QStringList> serverRows(const AccessibleNode &tree)
{
    QList<QStringList> rows;
    const AccessibleNode *list = tree.find(text("tree"), text("Game servers"));
    if (!list)
        return rows;
    QStringList cells;
    for (const AccessibleNode &child : list->children) {
        if (child.role == QLatin1String("table column header"))
            continue;
        cells.append(child.name);
    }
    // Eight columns: the address, the reply's five fields, the ping and who hosts it.
    for (qsizetype i = 0; i + 8 <= cells.size(); i += 8)
        rows.append(cells.mid(i, 8));
    return rows;
}

QStringList chatUsers(const AccessibleNode &tree)
{
    QStringList users;
    if (const AccessibleNode *list = tree.find(text("list"), text("Chat users"))) {
        for (const AccessibleNode &item : list->children)
            users.append(item.name);
    }
    return users;
}

// The transcript box's lines as a screen reader reads them, each followed by a line end.
QString transcript(const AccessibleNode &tree)
{
    const AccessibleNode *chat = tree.find(text("text"), text("Chat transcript"));
    return chat ? chat->text + u'\n' : QString();
}

bool hasRowFor(const QList<QStringList> &rows, const QString &address, const QString &name)
{
    for (const QStringList &row : rows) {
        if (row.value(0) == address && row.value(1).startsWith(name))
            return true;
    }
    return false;
}

// A top-level window of the program other than the main one: a dialog or a message box.
const AccessibleNode *dialogWindow(const AccessibleNode &tree, const QString &name)
{
    for (const AccessibleNode &window : tree.children) {
        if (window.name == name && window.showing)
            return &window;
    }
    return nullptr;
}

class EveningTest : public ProgramTest {
protected:
    EveningTest() : ProgramTest(ServerByte) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
        ASSERT_TRUE(m_games.add(
            m_falconHost, {text("Falcon's Lair"), text("Dogfight"), text("Canyon Run"), 3, 8}));
        ASSERT_TRUE(m_games.add(m_kestrelHost, {text("Kestrel Ridge"), text("Team Battle"),
                                                text("Frozen Coast"), 5, 12}));
        ASSERT_TRUE(m_games.add(m_listedHost, {text("Open Skies"), text("Capture the Flag"),
                                               text("Twin Peaks"), 0, 16}));

        ASSERT_NO_FATAL_FAILURE(writeIpsList());
        ASSERT_NO_FATAL_FAILURE(writeGameFolder());
    }

    void writeIpsList()
    {
        // A blank line and spaces around the address, as a hand-edited file has them.
        ASSERT_TRUE(testsupport::writeFile(m_programFolder + text("/ips.txt"),
                                           "\r\n  " + m_listedHost.toLatin1() + "  \r\n"));
    }

    void writeGameFolder()
    {
        m_gameFolder = m_folders.filePath(text("Games/Velmora Falqueron"));
        m_userIni = m_gameFolder + text("/user.ini");
        m_gamePath = m_gameFolder + text("/Falqueron.exe");
        m_launchRecord = m_folders.filePath(text("launched-in.txt"));
        ASSERT_TRUE(testsupport::writeFile(m_userIni, "[Player]\r\n"
                                                      "sets name Night Owl\r\n"
                                                      "sets address_0 192.0.2.200\r\n"
                                                      "\r\n"
                                                      "Sets Address_1 192.0.2.201\r\n"
                                                      "sets detail high\r\n"));
        ASSERT_TRUE(testsupport::writeFile(m_gamePath, standInGame(m_launchRecord)));
        ASSERT_TRUE(QFile::setPermissions(m_gamePath,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_EQ(QFileInfo(m_gamePath).size(), GameLength);
    }

    // Two players already in the channel, from addresses of their own.
    void bringPlayers()
    {
        m_falcon = std::make_unique<testsupport::IrcClient>(m_falconHost);
        m_kestrel = std::make_unique<testsupport::IrcClient>(m_kestrelHost);
        for (auto *player : {m_falcon.get(), m_kestrel.get()})
            ASSERT_TRUE(player->connectTo(m_irc.address())) << m_irc.output().toStdString();
        ASSERT_TRUE(m_falcon->registerAs(text("Falcon")));
        ASSERT_TRUE(m_kestrel->registerAs(text("Kestrel")));
        ASSERT_TRUE(m_falcon->join(text("#skirmora")));
        ASSERT_TRUE(m_kestrel->join(text("#skirmora")));
    }

    void startProgram()
    {
        ASSERT_NO_FATAL_FAILURE(ProgramTest::startProgram(text("page tab"), text("Help")));
        ASSERT_NO_FATAL_FAILURE(readGeometry());
    }

    // The window's client area on the screen and the layout the program gives it at this size.
    // No window manager runs, so the window has no frame: its outer size is its client size.
    void readGeometry()
    {
        m_client = m_desktop.windowGeometry(m_window);
        ASSERT_FALSE(m_client.isEmpty());
        m_layout = FormLayout{};
        m_layout.windowWidth = static_cast<float>(m_client.width()) * 15;
        m_layout.windowHeight = static_cast<float>(m_client.height()) * 15;
        layoutPass(m_layout);
    }

    // The middle of a control, given the rects of its parents and its own, outermost first.
    QPoint centreOf(std::initializer_list<TwipRect> chain) const
    {
        QPoint point = m_client.topLeft();
        const TwipRect *last = nullptr;
        for (const TwipRect &rect : chain) {
            point += QPoint(frmMain::twipsToPixels(rect.left), frmMain::twipsToPixels(rect.top));
            last = &rect;
        }
        return point + QPoint(frmMain::twipsToPixels(last->width) / 2,
                              frmMain::twipsToPixels(last->height) / 2);
    }

    void clickAt(const QPoint &point)
    {
        ASSERT_TRUE(m_desktop.click(point)) << point.x() << ',' << point.y();
    }

    void clickTab(const QString &caption)
    {
        AccessibleNode tree;
        ASSERT_TRUE(m_tree->waitFor(
            [&](const AccessibleNode &t) {
                const AccessibleNode *tab = t.find(text("page tab"), caption);
                return tab && tab->showing && tab->enabled;
            },
            StepMs, &tree))
            << caption.toStdString();
        ASSERT_NO_FATAL_FAILURE(clickAt(tree.find(text("page tab"), caption)->centre()));
    }

    // Reads the program's controls until the condition holds; the last reading goes to *tree.
    bool controlsShow(const std::function<bool(const AccessibleNode &)> &condition,
                      AccessibleNode *tree = nullptr)
    {
        return m_tree->waitFor(condition, StepMs, tree);
    }

    // The window as the player sees it, with any dialog over it, into the build tree.
    void screenshot(const char *name)
    {
        // Only for the picture: a control that has just changed gets a moment to be painted.
        waitUntil([] { return false; }, 300);
        EXPECT_TRUE(m_desktop.screenshot(text(E2E_SCREENSHOT_DIR "/") + text(name), m_client))
            << name;
    }

    // Picks a file in the program's open-file dialog as a player does: types its full path into
    // the file name box and presses Enter.
    void chooseInOpenFileDialog(const QString &path, const char *shotName)
    {
        AccessibleNode tree;
        ASSERT_TRUE(
            m_tree->waitFor([](const AccessibleNode &t) { return fileNameBox(t); }, StepMs, &tree))
            << "no open-file dialog";
        ASSERT_NO_FATAL_FAILURE(clickAt(fileNameBox(tree)->centre()));
        ASSERT_TRUE(m_desktop.key(text("ctrl+a")));
        ASSERT_TRUE(m_desktop.type(path));
        screenshot(shotName);
        ASSERT_TRUE(m_desktop.key(text("Return")));
        ASSERT_TRUE(
            m_tree->waitFor([](const AccessibleNode &t) { return !fileNameBox(t); }, StepMs))
            << "the open-file dialog stayed open";
    }

    // The file name box of the open-file dialog, when one is showing.
    static const AccessibleNode *fileNameBox(const AccessibleNode &tree)
    {
        for (const AccessibleNode &window : tree.children) {
            if (window.role != QLatin1String("dialog") || !window.showing)
                continue;
            if (const AccessibleNode *box = window.find(text("text"), text("File name:")))
                return box;
        }
        return nullptr;
    }

    // The players' hosts, each with a game server, and the game server named in ips.txt.
    const QString m_falconHost = m_irc.clientAddress();
    const QString m_kestrelHost = m_irc.spareAddress();
    const QString m_listedHost = m_irc.address();
    GameServers m_games;
    std::unique_ptr<testsupport::IrcClient> m_falcon;
    std::unique_ptr<testsupport::IrcClient> m_kestrel;
    QRect m_client;
    FormLayout m_layout;

    QString m_gameFolder;
    QString m_gamePath;
    QString m_userIni;
    QString m_launchRecord;
};

TEST_F(EveningTest, ChatScanUpdateLaunchAndClose)
{
    ASSERT_NO_FATAL_FAILURE(bringPlayers());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    AccessibleNode tree;

    // 1. Connect with a nickname: the other players see it join, the lobby lists all three.
    ASSERT_NO_FATAL_FAILURE(clickAt(centreOf({m_layout.fraLobby, FraIRC, TxtIRCNick})));
    ASSERT_TRUE(m_desktop.type(text("Night Owl")));
    screenshot("lobby-settings.png");
    ASSERT_NO_FATAL_FAILURE(clickAt(centreOf({m_layout.fraLobby, FraIRC, CmdIRCConnect})));
    const QString join = m_falcon->waitForLine(text(":Night_Owl!"), StepMs);
    ASSERT_TRUE(join.contains(QRegularExpression(QStringLiteral(" JOIN :?#skirmora$"))))
        << "Falcon saw no join of the player: " << join.toStdString();
    ASSERT_TRUE(controlsShow([](const AccessibleNode &t) {
        const QStringList users = chatUsers(t);
        const AccessibleNode *entry = t.find(text("text"), text("Chat message"));
        return users.contains(text("Night_Owl")) && users.contains(text("Kestrel")) &&
               (users.contains(text("@Falcon")) || users.contains(text("Falcon"))) && entry &&
               entry->showing && entry->enabled;
    })) << "the user list never showed all three players in an open lobby";

    // 2. A message from another player shows in the transcript.
    m_falcon->send(text("PRIVMSG #skirmora :Anyone up for a dogfight tonight?"));
    ASSERT_TRUE(controlsShow([](const AccessibleNode &t) {
        return transcript(t).contains(
            QLatin1String(" PRIVMSG #skirmora :Anyone up for a dogfight tonight?"));
    })) << "Falcon's message never showed";

    // 3. The player answers; the other player receives it and the transcript shows it.
    ASSERT_NO_FATAL_FAILURE(clickAt(centreOf({m_layout.fraLobby, m_layout.txtChatMsg})));
    ASSERT_TRUE(m_desktop.key(text("ctrl+a")));
    ASSERT_TRUE(m_desktop.type(text("Count me in, hosting soon")));
    ASSERT_TRUE(m_desktop.key(text("Return")));
    const QString said = m_kestrel->waitForLine(text(" PRIVMSG #skirmora :Count me in"), StepMs);
    ASSERT_TRUE(said.startsWith(QLatin1String(":Night_Owl!")) &&
                said.endsWith(QLatin1String(" PRIVMSG #skirmora :Count me in, hosting soon")))
        << "Kestrel got: " << said.toStdString();
    ASSERT_TRUE(controlsShow([](const AccessibleNode &t) {
        return transcript(t).contains(QLatin1String("\n>> Count me in, hosting soon\n"));
    })) << "the player's own message never showed";
    screenshot("chat-lobby.png");

    // 4. A first scan lists the server of ips.txt; a second one the players' hosts as well.
    ASSERT_NO_FATAL_FAILURE(clickTab(text("Game Scan")));
    ASSERT_TRUE(controlsShow([](const AccessibleNode &t) {
        const AccessibleNode *scan = t.find(text("push button"), text("Scan for Games"));
        return scan && scan->showing && scan->enabled;
    })) << "the Game Scan panel never showed";
    for (int scan = 1; scan <= 2; ++scan) {
        SCOPED_TRACE(scan == 1 ? "first scan" : "second scan");
        const qsizetype asked = m_games.queriesTo(m_listedHost).size();
        ASSERT_NO_FATAL_FAILURE(clickAt(centreOf({m_layout.fraGameScan, m_layout.cmdScan})));
        // The listed server's query shows the scan has begun; the button enabled, that it ended.
        ASSERT_TRUE(
            waitUntil([&] { return m_games.queriesTo(m_listedHost).size() > asked; }, StepMs))
            << "the server of ips.txt was never asked";
        if (scan == 2) {
            // The scan is still running: its button stops it rather than starting another.
            const AccessibleNode during = m_tree->read();
            const AccessibleNode *button = during.find(text("push button"), text("Stop Scan"));
            EXPECT_TRUE(button && button->enabled) << "the button did not offer to stop the scan";
        }
        ASSERT_TRUE(controlsShow(
            [&](const AccessibleNode &t) {
                const AccessibleNode *button = t.find(text("push button"), text("Scan for Games"));
                const QList<QStringList> rows = serverRows(t);
                return button && button->enabled &&
                       hasRowFor(rows, m_listedHost, text("Open Skies")) &&
                       (scan == 1 || (hasRowFor(rows, m_falconHost, text("Falcon's Lair")) &&
                                      hasRowFor(rows, m_kestrelHost, text("Kestrel Ridge"))));
            },
            &tree))
            << "the list never showed the servers it should";
    }
    EXPECT_EQ(m_games.queriesTo(m_listedHost).value(0), QByteArray::fromHex("020000200000000000"));
    const QList<QStringList> rows = serverRows(tree);
    for (const QStringList &row : rows) {
        if (row.value(0) == m_kestrelHost) {
            EXPECT_TRUE(row.value(2).startsWith(QLatin1String("Team Battle")));
            EXPECT_TRUE(row.value(3).startsWith(QLatin1String("Frozen Coast")));
            EXPECT_EQ(row.value(4), QLatin1String("5"));
            EXPECT_EQ(row.value(5), QLatin1String("12"));
            EXPECT_EQ(row.value(7), QLatin1String("Kestrel"));
        }
    }
    screenshot("game-scan.png");

    // 5. Update User.ini, picking the game's file in the open-file dialog: the old address lines
    // and the empty line go, every other line stays, and each listed server follows in row order.
    ASSERT_NO_FATAL_FAILURE(clickAt(centreOf({m_layout.fraGameScan, m_layout.cmdUserINI})));
    ASSERT_NO_FATAL_FAILURE(chooseInOpenFileDialog(m_userIni, "open-user-ini.png"));
    ASSERT_TRUE(controlsShow(
        [](const AccessibleNode &t) { return dialogWindow(t, text("Done :)")) != nullptr; }, &tree))
        << "no message that user.ini was updated";
    const AccessibleNode *done = dialogWindow(tree, text("Done :)"));
    EXPECT_NE(done->find(text("label"), text("User.ini updated, you can launch the game.")),
              nullptr);
    screenshot("user-ini-updated.png");
    const AccessibleNode *ok = done->find(text("push button"), text("OK"));
    ASSERT_NE(ok, nullptr);
    ASSERT_NO_FATAL_FAILURE(clickAt(ok->centre()));
    ASSERT_TRUE(controlsShow([](const AccessibleNode &t) {
        return dialogWindow(t, text("Done :)")) == nullptr;
    })) << "the message never closed";

    QByteArray expected = "[Player]\r\nsets name Night Owl\r\nsets detail high\r\n";
    for (qsizetype i = 0; i < rows.size(); ++i)
        expected +=
            "sets address_" + QByteArray::number(i) + ' ' + rows[i].value(0).toLatin1() + "\r\n";
    expected += "\r\n";
    EXPECT_EQ(testsupport::readFile(m_userIni), expected);
    EXPECT_TRUE(testsupport::readFile(m_programFolder + text("/settings.ini"))
                    .contains("\r\nuser.ini=" + QFile::encodeName(m_userIni) + "\r\n"));

    // 6. Launch the game, picking its executable in the open-file dialog: it starts in its folder.
    ASSERT_NO_FATAL_FAILURE(
        clickAt(centreOf({{0, m_layout.windowHeight - 615, 0, 0}, m_layout.cmdRunGame})));
    ASSERT_NO_FATAL_FAILURE(chooseInOpenFileDialog(m_gamePath, "open-game.png"));
    ASSERT_TRUE(
        waitUntil([this] { return testsupport::readFile(m_launchRecord).endsWith('\n'); }, StepMs))
        << "the game was never started";
    EXPECT_EQ(QString::fromLocal8Bit(testsupport::readFile(m_launchRecord)).trimmed(),
              m_gameFolder);
    EXPECT_TRUE(testsupport::readFile(m_programFolder + text("/settings.ini"))
                    .startsWith("Falqueron.exe=" + QFile::encodeName(m_gamePath) + "\r\n"));

    ASSERT_NO_FATAL_FAILURE(clickTab(text("Help")));
    ASSERT_TRUE(controlsShow([](const AccessibleNode &t) {
        const AccessibleNode *help = t.find(text("text"), text("Help"));
        return help && help->showing;
    })) << "the Help panel never showed";
    screenshot("help.png");

    // 7. Close the window as a window manager does: the program ends with status 0, and it drops
    // the chat connection without a QUIT of its own, so the server tells the channel why.
    QProcess closer;
    closer.setProcessEnvironment(m_desktop.environment());
    closer.start(text("/usr/bin/python3"),
                 {text(E2E_SUPPORT_DIR "/x11_close.py"), QString::number(m_window)});
    ASSERT_TRUE(closer.waitForFinished(StepMs));
    EXPECT_EQ(closer.exitCode(), 0) << closer.readAllStandardError().toStdString();
    ASSERT_TRUE(m_program.waitForFinished(StepMs)) << "the program did not end";
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
    const QString quit = m_falcon->waitForLine(text(" QUIT "), StepMs);
    ASSERT_TRUE(quit.startsWith(QLatin1String(":Night_Owl!")))
        << "the server never reported the player gone: " << quit.toStdString();
    // A QUIT the client sends itself reaches the channel as "Quit: ..."; the server's own texts
    // for a dropped connection do not.
    EXPECT_TRUE(quit.contains(QRegularExpression(
        QStringLiteral(" QUIT :(Connection closed|Remote host closed the connection|"
                       "Connection reset by peer)$"))))
        << quit.toStdString();
}

} // namespace
