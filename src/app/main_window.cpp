#include "app/main_window.h"

#include "app/caret_rest.h"
#include "app/chat_input.h"
#include "app/dialogs.h"
#include "app/status_line.h"
#include "app/transcript_view.h"
#include "chat/chat_session.h"
#include "chat/chat_settings.h"
#include "chat/chat_tls.h"
#include "chat/irc_dispatch.h"
#include "chat/mention.h"
#include "chat/reconnect.h"
#include "common/program_folder.h"
#include "game/game_files.h"
#include "game/settings_file.h"
#include "scan/game_scan.h"
#include "scan/probe_reply.h"
#include "scan/scan_engine.h"
#include "scan/server_list_model.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTime>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr float TwipsPerPixel = 15;

const char *const WindowTitle = "Velmora Falqueron - Multiplayer Doodahrix";

// The help panel's 20 lines; the fixed-pitch font keeps the aircraft aligned.
const char *const HelpText = "\r\n"
                             "\r\n"
                             "Velmora Falqueron - Multiplayer Doodahrix\r\n"
                             "        |\\\r\n"
                             "        | \\__________\r\n"
                             "     <[__o__|___|____>\r\n"
                             "       -o-        -o-\r\n"
                             "\t\t\tby the Multiplayer Doodahrix team\r\n"
                             "\r\n"
                             "\r\n"
                             "\r\n"
                             "Multiplayer Doodahrix on the web:\r\n"
                             "   https://doodahrix.example.org/\r\n"
                             "\r\n"
                             "\r\n"
                             "\r\n"
                             "The Velmora Falqueron multiplayer community:\r\n"
                             "   https://skirmora.example.net/\r\n"
                             "Meet other pilots in its forum:\r\n"
                             "   https://skirmora.example.net/forum/\r\n";

// The server list's columns, each at least as wide as designed.
const struct {
    const char *heading;
    float width;
} GameColumns[] = {{"Server IP", 1000}, {"Name", 1000},     {"Game Mode", 1400},
                   {"Level", 1000},     {"Players", 1000},  {"Max Players", 1200},
                   {"Ping", 700},       {"Hosted by", 1400}};

QFont dialogFont()
{
    QFont font;
    // The scalable twin first: Windows draws the bitmap MS Sans Serif only through GDI.
    font.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("MS Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    // Hinted along the vertical only, which Qt draws with DirectWrite on Windows: GDI's full
    // hinting loses the one-pixel stem of some fonts at this size (under Wine, Liberation Sans
    // shows no capital I). On Linux it is fontconfig's slight hinting, Debian's default.
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

QFont fixedFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Courier"), QStringLiteral("Courier New"),
                      QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(9.75);
    return font;
}

void place(QWidget *widget, const TwipRect &rect)
{
    widget->setGeometry(frmMain::twipsToPixels(rect.left), frmMain::twipsToPixels(rect.top),
                        frmMain::twipsToPixels(rect.width), frmMain::twipsToPixels(rect.height));
}

// The desktop scheme's colours by role: background and text of a control.
void setColours(QWidget *widget, QPalette::ColorRole background, QPalette::ColorRole text)
{
    widget->setBackgroundRole(background);
    widget->setForegroundRole(text);
    widget->setAutoFillBackground(true);
}

// The Chat Lobby tab's mark while someone who named the player waits there: a red dot, which
// reads on light and dark tabs alike.
constexpr int LobbyMarkSize = 10;

QIcon lobbyMark()
{
    QPixmap dot(LobbyMarkSize, LobbyMarkSize);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor(0xd0, 0x20, 0x20));
    painter.drawEllipse(QRectF(0.5, 0.5, LobbyMarkSize - 1, LobbyMarkSize - 1));
    return QIcon(dot);
}

const char *const LobbyMarkText = "Someone in the lobby named you or wrote to you";

void quitEventLoop(int status)
{
    QCoreApplication::exit(status);
}

} // namespace

// The scan's view of the window: the chat user list, the session's hosts, the status line and the
// server list.
class frmMain::ScanView : public scan::ScanContext {
public:
    explicit ScanView(frmMain &window) : m_window(window) {}

    int chatUserCount() const override
    {
        return m_window.lstChatUsers ? m_window.lstChatUsers->count() : 0;
    }
    QString chatUser(int row) const override { return m_window.lstChatUsers->item(row)->text(); }
    void selectChatUser(int row) override { m_window.lstChatUsers->setCurrentRow(row); }
    QList<scan::LobbyHost> lobbyHosts() const override
    {
        QList<scan::LobbyHost> hosts;
        for (const chat::LobbyState::HostRecord &record : m_window.m_chat->lobby().hosts())
            hosts.append({record.nick, record.host});
        return hosts;
    }
    // Before the welcome the server answers no request, so the scan would wait for nothing.
    bool askForChatHosts() override
    {
        return m_window.m_chat->isWelcomed() && m_window.m_chat->requestChannelHosts();
    }
    bool chatHostsPending() const override { return m_window.m_chat->channelHostsPending(); }
    void setStatus(const QString &text) override { m_window.setStatus(text); }

private:
    frmMain &m_window;
};

// The game files' questions as the window's dialogs.
class frmMain::Prompts : public gamefiles::Prompts {
public:
    explicit Prompts(frmMain &window) : m_window(window) {}

    void message(const QString &title, const QString &text, Icon icon,
                 std::function<void()> dismissed) override
    {
        dialogs::message(&m_window, title, text,
                         icon == Icon::Information ? dialogs::Icon::Information
                                                   : dialogs::Icon::None,
                         std::move(dismissed));
    }
    void openFile(const QString &filter, std::function<void(const QString &)> chosen) override
    {
        dialogs::openFile(&m_window, filter, std::move(chosen));
    }

private:
    frmMain &m_window;
};

frmMain::frmMain(QWidget *parent)
    : QWidget(parent), m_endProcess(quitEventLoop),
      m_askForAttention([](QWidget *window) { QApplication::alert(window); })
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromLatin1(WindowTitle));
    // Read as a pixmap, by its suffix: an icon made from the file name first loads every image
    // plugin to ask which of them reads it, a millisecond of the start-up.
    setWindowIcon(QIcon(QPixmap(QStringLiteral(":/icon.png"))));
    // The program's font for every window it opens, its message boxes and file dialogs too. A
    // text box's document starts out in the application's font: in any other, making the box
    // would load and lay out a font the window never shows.
    QApplication::setFont(dialogFont());
    setFont(dialogFont());
    resize(twipsToPixels(11535), twipsToPixels(8025));

    createTabStrip();
    createBottomBar();
    createHelpPanel();
    createGameScanPanel();
    createLobbyPanel();
    setTabOrder();
    createOwners();
}

frmMain::~frmMain()
{
    // An answer that came now would reach owners already gone.
    dialogs::dropOpen(this);
    // The scan reads the window's view of the lobby: it goes first.
    delete m_scan;
    m_scan = nullptr;
}

void frmMain::setEndProcess(std::function<void(int)> endProcess)
{
    m_endProcess = std::move(endProcess);
}

void frmMain::setAskForAttention(std::function<void(QWidget *)> askForAttention)
{
    m_askForAttention = std::move(askForAttention);
}

int frmMain::twipsToPixels(float twips)
{
    const double pixels = std::round(static_cast<double>(twips) / TwipsPerPixel);
    const double limit = QWIDGETSIZE_MAX;
    if (!(pixels > -limit))
        return static_cast<int>(-limit);
    return static_cast<int>(pixels < limit ? pixels : limit);
}

void frmMain::setStatus(const QString &text)
{
    lblStatus->setStatus(text);
}

void frmMain::createTabStrip()
{
    TabStrip1 = new QTabWidget(this);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    TabStrip1->setAccessibleName(QStringLiteral("Panels"));
    // The pages stay empty: the three panels are the window's own frames laid over the strip.
    for (const char *caption : {"Chat Lobby", "Game Scan", "Help"})
        TabStrip1->addTab(new QWidget(TabStrip1), QString::fromLatin1(caption));
    // No taller than a caption, so the lobby's mark leaves the strip's height, and the panels
    // laid over it, as they are.
    TabStrip1->setIconSize(QSize(LobbyMarkSize, LobbyMarkSize));
    place(TabStrip1, m_layout.tabStrip);
    connect(TabStrip1, &QTabWidget::currentChanged, this, &frmMain::TabStrip1_Click);
    // A click on the tab already selected changes nothing, yet still counts as a click.
    connect(TabStrip1, &QTabWidget::tabBarClicked, this, [this](int index) {
        if (index == TabStrip1->currentIndex())
            TabStrip1_Click();
    });
}

void frmMain::createBottomBar()
{
    picBottom = new QWidget(this);
    picBottom->setObjectName(QStringLiteral("picBottom"));
    setColours(picBottom, QPalette::Window, QPalette::WindowText);
    picBottom->setGeometry(0, twipsToPixels(7410), twipsToPixels(11535), twipsToPixels(615));

    cmdRunGame = new QPushButton(QStringLiteral("Launch Velmora"), picBottom);
    cmdRunGame->setObjectName(QStringLiteral("cmdRunGame"));
    place(cmdRunGame, m_layout.cmdRunGame);

    lblStatus = new StatusLine(QStringLiteral("Status :)"), picBottom);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    place(lblStatus, {120, 240, 8535, 375});
}

void frmMain::createHelpPanel()
{
    fraHelp = new QGroupBox(this);
    fraHelp->setObjectName(QStringLiteral("fraHelp"));
    place(fraHelp, m_layout.fraHelp);
    fraHelp->hide();
}

// The banner, its image plugins, the help text and its font wait for the panel to be chosen: the
// window's first paint has no need of them.
void frmMain::fillHelpPanel()
{
    if (txtHelp)
        return;
    picHelp = new QLabel(fraHelp);
    picHelp->setObjectName(QStringLiteral("picHelp"));
    picHelp->setAccessibleName(QStringLiteral("Velmora Falqueron banner"));
    setColours(picHelp, QPalette::Base, QPalette::Text);
    // Drawn at its natural size from the top-left corner and clipped, never scaled.
    picHelp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picHelp->setScaledContents(false);
    place(picHelp, m_layout.picHelp);
    picHelp->setPixmap(QPixmap(QStringLiteral(":/banner.gif")));

    txtHelp = new QPlainTextEdit(fraHelp);
    txtHelp->setObjectName(QStringLiteral("txtHelp"));
    txtHelp->setAccessibleName(QStringLiteral("Help"));
    txtHelp->setReadOnly(true);
    txtHelp->setFrameShape(QFrame::NoFrame);
    txtHelp->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtHelp->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtHelp->viewport()->setBackgroundRole(QPalette::Window);
    setColours(txtHelp, QPalette::Window, QPalette::WindowText);
    place(txtHelp, m_layout.txtHelp);
    txtHelp->setFont(fixedFont());
    txtHelp->setTabStopDistance(QFontMetricsF(txtHelp->font()).horizontalAdvance(u' ') * 8);
    QString help = QString::fromLatin1(HelpText);
    help.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    help.chop(1); // the last line's end would show as one more, empty line
    txtHelp->setPlainText(help);
    // Made after their frame was shown, they would otherwise stay hidden.
    picHelp->show();
    txtHelp->show();
    setTabOrder();
}

void frmMain::createGameScanPanel()
{
    fraGameScan = new QGroupBox(this);
    fraGameScan->setObjectName(QStringLiteral("fraGameScan"));
    place(fraGameScan, m_layout.fraGameScan);
    fraGameScan->hide();

    cmdUserINI = new QPushButton(QStringLiteral("Update User.ini"), fraGameScan);
    cmdUserINI->setObjectName(QStringLiteral("cmdUserINI"));
    place(cmdUserINI, m_layout.cmdUserINI);

    cmdScan = new QPushButton(QStringLiteral("Scan for Games"), fraGameScan);
    cmdScan->setObjectName(QStringLiteral("cmdScan"));
    place(cmdScan, m_layout.cmdScan);
}

// The server list waits for its panel to be chosen or for a scan to fill it: the window's first
// paint has no need of it, and it is the costliest control to make.
QTreeView *frmMain::gameList()
{
    if (lstGames)
        return lstGames;
    m_gameOrder = new QSortFilterProxyModel(this);
    m_gameOrder->setSourceModel(m_engine->rows());
    m_gameOrder->setSortRole(scan::ServerListModel::SortRole);
    m_gameOrder->setSortCaseSensitivity(Qt::CaseInsensitive);
    lstGames = new QTreeView(fraGameScan);
    lstGames->setObjectName(QStringLiteral("lstGames"));
    lstGames->setAccessibleName(QStringLiteral("Game servers"));
    lstGames->setRootIsDecorated(false);
    lstGames->setUniformRowHeights(true);
    lstGames->setAllColumnsShowFocus(true);
    lstGames->setSelectionBehavior(QAbstractItemView::SelectRows);
    setColours(lstGames, QPalette::Base, QPalette::Text);
    lstGames->setModel(m_gameOrder);
    lstGames->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lstGames->header()->setStretchLastSection(false);
    for (int i = 0; i < m_gameOrder->columnCount(); ++i)
        lstGames->setColumnWidth(i, twipsToPixels(GameColumns[i].width));
    // In the order the servers answered until the player clicks a heading.
    lstGames->header()->setSortIndicator(-1, Qt::AscendingOrder);
    lstGames->setSortingEnabled(true);
    place(lstGames, m_layout.lstGames);
    lstGames->show(); // made after its frame was shown, it would otherwise stay hidden
    setTabOrder();
    return lstGames;
}

void frmMain::createLobbyPanel()
{
    fraLobby = new QGroupBox(this);
    fraLobby->setObjectName(QStringLiteral("fraLobby"));
    place(fraLobby, m_layout.fraLobby);

    fraIRC = new QGroupBox(QStringLiteral("IRC Settings"), fraLobby);
    fraIRC->setObjectName(QStringLiteral("fraIRC"));
    // Opaque: after a lost connection it lies over the transcript kept in view.
    setColours(fraIRC, QPalette::Window, QPalette::WindowText);
    place(fraIRC, {120, 240, 3375, 1455});

    Label1 = new QLabel(QStringLiteral("Nickname"), fraIRC);
    Label1->setObjectName(QStringLiteral("Label1"));
    place(Label1, {120, 480, 735, 255});

    txtIRCNick = new QLineEdit(fraIRC);
    txtIRCNick->setObjectName(QStringLiteral("txtIRCNick"));
    txtIRCNick->setAccessibleName(QStringLiteral("Nickname"));
    Label1->setBuddy(txtIRCNick);
    place(txtIRCNick, {960, 360, 2175, 375});

    cmdIRCConnect = new QPushButton(QStringLiteral("Connect"), fraIRC);
    cmdIRCConnect->setObjectName(QStringLiteral("cmdIRCConnect"));
    place(cmdIRCConnect, {1560, 840, 1575, 375});

    // The panels lie over the tab strip's page area.
    fraHelp->raise();
    fraGameScan->raise();
    fraLobby->raise();
    picBottom->raise();
}

// The lobby's transcript, user list and message box wait for the first connection, which shows
// them: until then the lobby shows its settings alone.
void frmMain::createChatBoxes()
{
    if (txtChat)
        return;
    txtChat = new QPlainTextEdit(fraLobby);
    txtChat->setObjectName(QStringLiteral("txtChat"));
    txtChat->setAccessibleName(QStringLiteral("Chat transcript"));
    txtChat->setReadOnly(true);
    txtChat->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtChat->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(txtChat, m_layout.txtChat);
    txtChat->hide();

    lstChatUsers = new QListWidget(fraLobby);
    lstChatUsers->setObjectName(QStringLiteral("lstChatUsers"));
    lstChatUsers->setAccessibleName(QStringLiteral("Chat users"));
    lstChatUsers->setSortingEnabled(false);
    place(lstChatUsers, m_layout.lstChatUsers);
    lstChatUsers->hide();

    txtChatMsg = new QLineEdit(QStringLiteral("Hello"), fraLobby);
    txtChatMsg->setObjectName(QStringLiteral("txtChatMsg"));
    txtChatMsg->setAccessibleName(QStringLiteral("Chat message"));
    place(txtChatMsg, m_layout.txtChatMsg);
    txtChatMsg->hide();

    // The box follows the end until the player scrolls back from it.
    m_transcriptView = new TranscriptView(m_chat->transcript(), txtChat);
    m_chatInput = new ChatInput(
        txtChatMsg,
        [this] {
            QStringList users;
            for (int row = 0; row < lstChatUsers->count(); ++row)
                users.append(lstChatUsers->item(row)->text());
            return users;
        },
        [this] { return m_chat->nick(); }, this);
    connect(txtChatMsg, &QLineEdit::returnPressed, this, &frmMain::txtChatMsg_KeyPress);
    setTabOrder();
}

void frmMain::createOwners()
{
    new CaretRest(this);
    m_chat = new chat::ChatSession(this);
    connect(m_chat, &chat::ChatSession::statusChanged, this, &frmMain::setStatus);
    connect(m_chat, &chat::ChatSession::connected, this, &frmMain::WSChat_Connected);
    connect(m_chat, &chat::ChatSession::connectFailed, this, &frmMain::WSChat_ConnectFailed);
    connect(m_chat, &chat::ChatSession::welcomed, this, &frmMain::WSChat_Welcome);
    connect(m_chat, &chat::ChatSession::namesReplaced, this, &frmMain::WSChat_NamesReply);
    connect(m_chat, &chat::ChatSession::connectionLost, this, &frmMain::WSChat_Lost);
    connect(m_chat, &chat::ChatSession::nicknameRefused, this, &frmMain::WSChat_NickRefused);
    connect(m_chat, &chat::ChatSession::messagesReturned, this, &frmMain::WSChat_Returned);
    connect(m_chat, &chat::ChatSession::peerMessage, this, &frmMain::WSChat_PeerMessage);
    m_reconnect = new chat::Reconnect(this);
    connect(m_reconnect, &chat::Reconnect::tryNow, this, &frmMain::Reconnect_Timer);
    connect(m_reconnect, &chat::Reconnect::scheduled, this, &frmMain::Reconnect_Scheduled);
    connect(cmdIRCConnect, &QPushButton::clicked, this, &frmMain::cmdIRCConnect_Click);
    connect(txtIRCNick, &QLineEdit::returnPressed, cmdIRCConnect, &QPushButton::click);

    m_engine = new scan::ScanEngine(this);
    m_scanView = std::make_unique<ScanView>(*this);
    m_scan = new scan::GameScan(*m_engine, *m_scanView, this);
    connect(m_chat, &chat::ChatSession::whoEnded, m_scan, &scan::GameScan::chatHostsAnswered);
    connect(m_chat, &chat::ChatSession::connectionLost, m_scan, &scan::GameScan::chatHostsAnswered);
    connect(cmdScan, &QPushButton::clicked, this, &frmMain::cmdScan_Click);
    connect(m_scan, &scan::GameScan::finished, this, &frmMain::WSProbe_ScanFinished);

    m_prompts = std::make_unique<Prompts>(*this);
    m_gameFiles = std::make_unique<gamefiles::GameFiles>(
        *m_prompts, [this](const QString &text) { setStatus(text); });
    connect(cmdRunGame, &QPushButton::clicked, this, &frmMain::cmdRunGame_Click);
    connect(cmdUserINI, &QPushButton::clicked, this, &frmMain::cmdUserINI_Click);
}

void frmMain::setTabOrder()
{
    QList<QWidget *> order = {TabStrip1, fraLobby,      fraGameScan, fraHelp,      lstGames,
                              cmdScan,   cmdUserINI,    picBottom,   cmdRunGame,   txtHelp,
                              picHelp,   lblStatus,     txtChatMsg,  lstChatUsers, txtChat,
                              fraIRC,    cmdIRCConnect, txtIRCNick,  Label1};
    order.removeAll(nullptr); // the controls made when first needed, until they are
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmMain::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // The window manager's frame becomes known only after the first pass: lay out again with it.
    if (frameGeometry().size() - geometry().size() != m_frameExtra)
        Form_Resize();
}

void frmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (frameGeometry().size() - geometry().size() != m_frameExtra)
        Form_Resize();
}

void frmMain::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && lobbySeen())
        clearLobbyMark();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    event->accept();
    Form_Unload();
}

void frmMain::Form_Resize()
{
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    m_frameExtra = frameExtra;
    const QSize outer = size() + frameExtra;
    m_layout.windowWidth = static_cast<float>(outer.width()) * TwipsPerPixel;
    m_layout.windowHeight = static_cast<float>(outer.height()) * TwipsPerPixel;
    const float before[2] = {m_layout.windowWidth, m_layout.windowHeight};

    const bool resizable =
        !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    layoutPass(m_layout, resizable);
    applyLayout();

    if (m_layout.windowWidth != before[0] || m_layout.windowHeight != before[1]) {
        // The pass grew the window; the resize that follows lays it out again at the real size.
        const int width = static_cast<int>(std::ceil(m_layout.windowWidth / TwipsPerPixel));
        const int height = static_cast<int>(std::ceil(m_layout.windowHeight / TwipsPerPixel));
        resize(width - frameExtra.width(), height - frameExtra.height());
    }
}

void frmMain::applyLayout()
{
    place(TabStrip1, m_layout.tabStrip);
    place(fraLobby, m_layout.fraLobby);
    place(fraGameScan, m_layout.fraGameScan);
    place(fraHelp, m_layout.fraHelp);
    if (lstGames)
        place(lstGames, m_layout.lstGames);
    place(cmdScan, m_layout.cmdScan);
    place(cmdUserINI, m_layout.cmdUserINI);
    if (txtChat) {
        place(txtChat, m_layout.txtChat);
        place(lstChatUsers, m_layout.lstChatUsers);
        place(txtChatMsg, m_layout.txtChatMsg);
        moveChatCaret();
    }
    if (txtHelp) {
        place(picHelp, m_layout.picHelp);
        place(txtHelp, m_layout.txtHelp);
    }
    place(cmdRunGame, m_layout.cmdRunGame);
    // The bottom bar is docked: it spans the client width along the bottom edge.
    const int barHeight = twipsToPixels(615);
    picBottom->setGeometry(0, height() - barHeight, width(), barHeight);
}

void frmMain::moveChatCaret()
{
    // The transcript ends with a line end; the caret goes just before it, at the end of the
    // last line, which the box shows.
    if (!txtChat)
        return;
    txtChat->moveCursor(QTextCursor::End);
    txtChat->ensureCursorVisible();
}

void frmMain::TabStrip1_Click()
{
    const QString caption = TabStrip1->tabText(TabStrip1->currentIndex());
    if (caption == QLatin1String("Chat Lobby")) {
        fraLobby->setVisible(true);
        fraGameScan->setVisible(false);
        fraHelp->setVisible(false);
        moveChatCaret();
        if (lobbySeen())
            clearLobbyMark();
    } else if (caption == QLatin1String("Game Scan")) {
        gameList();
        fraLobby->setVisible(false);
        fraGameScan->setVisible(true);
        fraHelp->setVisible(false);
    } else if (caption == QLatin1String("Help")) {
        fillHelpPanel();
        fraLobby->setVisible(false);
        fraGameScan->setVisible(false);
        fraHelp->setVisible(true);
    }
}

void frmMain::Form_Unload()
{
    // No quit line: the connection is simply dropped.
    m_chat->abort();
    m_scan->stop();
    hide();
    m_endProcess(0);
}

void frmMain::cmdIRCConnect_Click()
{
    // The player's own press replaces any try still to come.
    m_reconnect->stop();
    txtIRCNick->setText(txtIRCNick->text().replace(u' ', u'_'));
    if (txtIRCNick->text().isEmpty()) {
        dialogs::message(this, QGuiApplication::applicationDisplayName(),
                         QStringLiteral("Nickname cannot be blank!"));
        return;
    }
    connectChat();
}

void frmMain::connectChat()
{
    const textlines::ReadResult file = settings::readFile(settings::filePath());
    if (file.tooLarge) {
        m_reconnect->stop();
        showChatLobbyIdle(false);
        showError(QString::fromLatin1(settings::TooLargeText));
        return;
    }
    const chat::ChatSettings chosen = chat::chatSettings(
        [&file](const QString &key) { return settings::valueOf(file.lines, key); },
        programfolder::path());

    fraLobby->setEnabled(false);
    fraIRC->setVisible(false);
    m_reconnect->setFirstWait(chosen.reconnectWaitMs);
    m_chat->Connect(chosen.server, chosen.password, txtIRCNick->text(), chosen.endpoint());
}

void frmMain::Reconnect_Timer()
{
    txtIRCNick->setText(txtIRCNick->text().replace(u' ', u'_'));
    if (txtIRCNick->text().isEmpty()) {
        m_reconnect->stop();
        return;
    }
    connectChat();
}

void frmMain::Reconnect_Scheduled(int waitMs)
{
    // The time of day alone, so the reason before it has the room; Connect is in view meanwhile.
    const QString at = QTime::currentTime().addMSecs(waitMs).toString(QStringLiteral("HH:mm:ss"));
    setStatus(QStringLiteral("%1 Trying again at %2.").arg(m_chatTrouble, at));
}

void frmMain::WSChat_Connected()
{
    setStatus(QStringLiteral("IRC Connecting....wait...."));
    createChatBoxes();
    txtChat->setVisible(true);
    lstChatUsers->setVisible(true);
    txtChatMsg->setVisible(true);
    // Greyed with the lobby until the welcome enables it.
    lstChatUsers->setEnabled(true);
    txtChatMsg->setEnabled(true);
    // Hidden since a lost connection, the box may hold lines of that one: it opens on the latest.
    moveChatCaret();
}

void frmMain::WSChat_ConnectFailed(const QString &text, chat::ConnectFailure failure)
{
    // A try of our own after a loss is told on the status line alone, with the next one. A
    // certificate that is refused ends the tries: trying again cannot mend it, and the player
    // must know.
    const bool tryAgain =
        m_reconnect->isTrying() && failure != chat::ConnectFailure::CertificateRefused;
    showChatLobbyIdle(tryAgain);
    if (tryAgain) {
        m_chatTrouble = text;
        m_reconnect->connectionLost();
        return;
    }
    m_reconnect->stop();
    showError(text);
}

void frmMain::txtChatMsg_KeyPress()
{
    // A line the lobby did not take stays in the box, to be mended.
    const QString text = txtChatMsg->text();
    if (m_chat->sendMessage(text)) {
        m_chatInput->noteSent(text);
        txtChatMsg->setText(QString());
    }
}

void frmMain::WSChat_Welcome()
{
    m_reconnect->welcomed();
    fraLobby->setEnabled(true);
    createChatBoxes();
    txtChatMsg->setFocus(); // what the player types next is for the lobby
}

void frmMain::WSChat_NamesReply(const QStringList &names)
{
    createChatBoxes();
    lstChatUsers->clear();
    lstChatUsers->addItems(names);
}

void frmMain::WSChat_Lost(const QString &text)
{
    showChatLobbyIdle(true);
    m_chatTrouble = text;
    m_reconnect->connectionLost();
}

void frmMain::WSChat_Returned(const QString &typed)
{
    // Ahead of what the player has typed since, to be sent again once back in the channel.
    createChatBoxes();
    const QString typedSince = txtChatMsg->text();
    txtChatMsg->setText(typedSince.isEmpty() ? typed : typed + u'\n' + typedSince);
}

void frmMain::WSChat_NickRefused(const QString &text)
{
    // After a loss the server may still hold the player's last connection under that nickname
    // until it notices: the tries go on.
    showChatLobbyIdle(m_reconnect->isTrying());
    if (m_reconnect->isTrying()) {
        m_chatTrouble = text;
        m_reconnect->connectionLost();
        return;
    }
    // Trying again would only be refused again: the player picks another nickname.
    m_reconnect->stop();
    showError(text);
}

void frmMain::showError(const QString &text)
{
    // On the status line at once, so nothing older stands behind the box.
    setStatus(text);
    dialogs::message(this, QStringLiteral("Error"), text, dialogs::Icon::None,
                     [this, text] { setStatus(text); });
}

void frmMain::WSChat_PeerMessage(const QString &sender, const QString &target, const QString &text)
{
    createChatBoxes();
    m_chatInput->noteSpeaker(sender);
    if (chat::callsFor(target, text, m_chat->nick(), m_chat->caseMapping()) && !lobbySeen())
        markLobby();
}

bool frmMain::lobbySeen() const
{
    return isActiveWindow() && !isMinimized() && TabStrip1->currentIndex() == 0;
}

void frmMain::markLobby()
{
    // The desktop is asked each time, as an earlier request may have ended when the window was
    // activated on another tab; the mark, and what a screen reader hears of it, come once.
    m_askForAttention(this);
    if (m_lobbyMarked)
        return;
    m_lobbyMarked = true;
    TabStrip1->setTabIcon(0, lobbyMark());
    TabStrip1->setTabToolTip(0, QString::fromLatin1(LobbyMarkText));
    // The tab's tooltip is its accessible description: told once, as one change of it.
    QAccessibleEvent changed(TabStrip1->tabBar(), QAccessible::DescriptionChanged);
    changed.setChild(0);
    QAccessible::updateAccessibility(&changed);
}

void frmMain::clearLobbyMark()
{
    if (!m_lobbyMarked)
        return;
    m_lobbyMarked = false;
    TabStrip1->setTabIcon(0, QIcon());
    TabStrip1->setTabToolTip(0, QString());
}

void frmMain::showChatLobbyIdle(bool tryingAgain)
{
    fraIRC->setVisible(true);
    fraIRC->raise();
    fraLobby->setEnabled(true);
    if (!txtChat)
        return;
    // While the lobby tries again, what was said stays to be read back; nothing can be sent,
    // and the list is the last connection's, until the next welcome.
    txtChat->setVisible(tryingAgain);
    lstChatUsers->setVisible(tryingAgain);
    txtChatMsg->setVisible(tryingAgain);
    lstChatUsers->setEnabled(false);
    txtChatMsg->setEnabled(false);
}

void frmMain::cmdScan_Click()
{
    gameList();
    // The lobby, the tabs and the game stay the player's; only a second scan, and a user.ini of
    // half a scan, wait for this one.
    cmdScan->setEnabled(false);
    cmdUserINI->setEnabled(false);
    m_scan->start();
}

void frmMain::WSProbe_ScanFinished()
{
    // Names and levels are never cut: each column is as wide as its longest text, at the least.
    // The rows' texts alone decide: the heading's room for the sort mark would widen them all.
    const QAbstractItemView *view = lstGames;
    for (int i = 0; i < m_gameOrder->columnCount(); ++i)
        lstGames->setColumnWidth(
            i, std::max(view->sizeHintForColumn(i), twipsToPixels(GameColumns[i].width)));
    cmdScan->setEnabled(true);
    cmdUserINI->setEnabled(true);
    // The servers found are what the player looks at next, unless they have gone to chat.
    if (fraGameScan->isVisible())
        lstGames->setFocus();
}

void frmMain::cmdRunGame_Click()
{
    m_gameFiles->runGame();
}

void frmMain::cmdUserINI_Click()
{
    // In the order the player sees them, sorted or not.
    QStringList addresses;
    for (int row = 0; m_gameOrder && row < m_gameOrder->rowCount(); ++row)
        addresses.append(m_gameOrder->index(row, 0).data(TagRole).toString());
    m_gameFiles->updateUserIni(addresses);
}

#include "main_window.moc"
