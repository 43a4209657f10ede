#include "app/main_window.h"

#include "app/caret_rest.h"
#include "app/chat_input.h"
#include "app/dialogs.h"
#include "app/fonts.h"
#include "app/help_text.h"
#include "app/lobby_mark.h"
#include "app/server_list_view.h"
#include "app/status_line.h"
#include "app/transcript_view.h"
#include "chat/chat_lobby.h"
#include "chat/chat_session.h"
#include "chat/chat_settings.h"
#include "chat/lobby_watcher.h"
#include "game/game_files.h"
#include "game/settings_file.h"
#include "scan/game_scan.h"
#include "scan/scan_engine.h"
#include "scan/server_filter.h"
#include "scan/server_list_model.h"
#include "scan/server_refresh.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr float TwipsPerPixel = 15;

const char *const WindowTitle = "Velmora Falqueron - Multiplayer Doodahrix";

// The server list's columns in twips, each at least as wide as designed.
const float GameColumnWidths[] = {1000, 1000, 1400, 1000, 1000, 1200, 700, 1400};
static_assert(std::size(GameColumnWidths) == scan::ServerListModel::Columns);

const char *const GameScanMarkText = "Someone in the lobby started hosting a game";

constexpr int LobbyTab = 0;
constexpr int GameScanTab = 1;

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

} // namespace

// The scan's view of the window: the chat user list, the session's hosts, the status line and the
// server list.
class frmMain::ScanView : public scan::ScanContext {
public:
    explicit ScanView(frmMain &window) : m_window(window) {}

    QStringList chatNicknames() const override
    {
        QStringList nicknames;
        for (int row = 0; m_window.m_chatUsers && row < m_window.m_chatUsers->count(); ++row)
            nicknames << chat::nicknameOf(m_window.m_chatUsers->item(row)->text());
        return nicknames;
    }
    void selectChatUser(int row) override { m_window.m_chatUsers->setCurrentRow(row); }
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
    int chatHostsHeldMs() const override { return m_window.m_chat->channelHostsHeldMs(); }
    bool chatServerOnLoopback() const override { return m_window.m_chat->serverOnLoopback(); }
    void setStatus(const QString &text) override { m_window.setStatus(text); }

private:
    frmMain &m_window;
};

frmMain::frmMain(const QString &programFolder, QWidget *parent)
    : QWidget(parent), m_programFolder(programFolder)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromLatin1(WindowTitle));
    // Read as a pixmap, by its suffix: an icon made from the file name first loads every image
    // plugin to ask which of them reads it.
    setWindowIcon(QIcon(QPixmap(QStringLiteral(":/icon.png"))));
    // The program's font for every window it opens, its message boxes and file dialogs too. A
    // text box's document starts out in the application's font: in any other, making the box
    // would load and lay out a font the window never shows.
    QApplication::setFont(fonts::dialog());
    setFont(fonts::dialog());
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
    delete m_refresh;
    m_refresh = nullptr;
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
    m_status->setStatus(text);
}

void frmMain::createTabStrip()
{
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    m_tabs->setAccessibleName(QStringLiteral("Panels"));
    // The pages stay empty: the three panels are the window's own frames laid over the strip.
    for (const char *caption : {"Chat Lobby", "Game Scan", "Help"})
        m_tabs->addTab(new QWidget(m_tabs), QString::fromLatin1(caption));
    // No taller than a caption, so the lobby's mark leaves the strip's height, and the panels
    // laid over it, as they are.
    m_tabs->setIconSize(QSize(lobbymark::Size, lobbymark::Size));
    place(m_tabs, m_layout.tabStrip);
    connect(m_tabs, &QTabWidget::currentChanged, this, &frmMain::showChosenPanel);
    // A click on the tab already selected changes nothing, yet still counts as a click.
    connect(m_tabs, &QTabWidget::tabBarClicked, this, [this](int index) {
        if (index == m_tabs->currentIndex())
            showChosenPanel();
    });
}

void frmMain::createBottomBar()
{
    m_bottomBar = new QWidget(this);
    m_bottomBar->setObjectName(QStringLiteral("picBottom"));
    setColours(m_bottomBar, QPalette::Window, QPalette::WindowText);
    m_bottomBar->setGeometry(0, twipsToPixels(7410), twipsToPixels(11535), twipsToPixels(615));

    m_runGame = new QPushButton(QStringLiteral("Launch Velmora"), m_bottomBar);
    m_runGame->setObjectName(QStringLiteral("cmdRunGame"));
    place(m_runGame, m_layout.cmdRunGame);

    m_status = new StatusLine(QStringLiteral("Status :)"), m_bottomBar);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    place(m_status, {120, 240, 8535, 375});
}

void frmMain::createHelpPanel()
{
    m_helpPanel = new QGroupBox(this);
    m_helpPanel->setObjectName(QStringLiteral("fraHelp"));
    place(m_helpPanel, m_layout.fraHelp);
    m_helpPanel->hide();
}

// The banner, its image plugins, the help text and its font wait for the panel to be chosen: the
// window's first paint has no need of them.
void frmMain::fillHelpPanel()
{
    if (m_helpText)
        return;
    m_helpBanner = new QLabel(m_helpPanel);
    m_helpBanner->setObjectName(QStringLiteral("picHelp"));
    m_helpBanner->setAccessibleName(QStringLiteral("Velmora Falqueron banner"));
    setColours(m_helpBanner, QPalette::Base, QPalette::Text);
    // Drawn at its natural size from the top-left corner and clipped, never scaled.
    m_helpBanner->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_helpBanner->setScaledContents(false);
    place(m_helpBanner, m_layout.picHelp);
    m_helpBanner->setPixmap(QPixmap(QStringLiteral(":/banner.gif")));

    m_helpText = new QPlainTextEdit(m_helpPanel);
    m_helpText->setObjectName(QStringLiteral("txtHelp"));
    m_helpText->setAccessibleName(QStringLiteral("Help"));
    m_helpText->setReadOnly(true);
    m_helpText->setFrameShape(QFrame::NoFrame);
    m_helpText->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_helpText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_helpText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_helpText->viewport()->setBackgroundRole(QPalette::Window);
    setColours(m_helpText, QPalette::Window, QPalette::WindowText);
    place(m_helpText, m_layout.txtHelp);
    m_helpText->setFont(fonts::fixed());
    m_helpText->setTabStopDistance(QFontMetricsF(m_helpText->font()).horizontalAdvance(u' ') * 8);
    QString help = QString::fromLatin1(helppanel::Text);
    help.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    help.chop(1); // the last line's end would show as one more, empty line
    m_helpText->setPlainText(help);
    // Made after their frame was shown, they would otherwise stay hidden.
    m_helpBanner->show();
    m_helpText->show();
    setTabOrder();
}

void frmMain::createGameScanPanel()
{
    m_scanPanel = new QGroupBox(this);
    m_scanPanel->setObjectName(QStringLiteral("fraGameScan"));
    place(m_scanPanel, m_layout.fraGameScan);
    m_scanPanel->hide();

    m_updateUserIni = new QPushButton(QStringLiteral("Update User.ini"), m_scanPanel);
    m_updateUserIni->setObjectName(QStringLiteral("cmdUserINI"));
    place(m_updateUserIni, m_layout.cmdUserINI);

    m_scanButton = new QPushButton(QStringLiteral("Scan for Games"), m_scanPanel);
    m_scanButton->setObjectName(QStringLiteral("cmdScan"));
    place(m_scanButton, m_layout.cmdScan);
}

// The server list waits for its panel to be chosen or for a scan to fill it: the window's first
// paint has no need of it, and it is the costliest control to make.
QTreeView *frmMain::gameList()
{
    if (m_gameList)
        return m_gameList;
    m_gameFilter = new scan::ServerFilter(this);
    m_gameFilter->setSourceModel(m_engine->rows());
    m_gameOrder = new scan::ServerListOrder(this);
    m_gameOrder->setSourceModel(m_gameFilter);
    m_gameList = new QTreeView(m_scanPanel);
    m_gameList->setObjectName(QStringLiteral("lstGames"));
    m_gameList->setAccessibleName(QStringLiteral("Game servers"));
    m_gameList->setRootIsDecorated(false);
    m_gameList->setUniformRowHeights(true);
    m_gameList->setAllColumnsShowFocus(true);
    m_gameList->setSelectionBehavior(QAbstractItemView::SelectRows);
    setColours(m_gameList, QPalette::Base, QPalette::Text);
    m_gameList->setModel(m_gameOrder);
    m_gameList->setItemDelegate(new ServerRowDelegate(m_gameList));
    m_gameList->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_gameList->header()->setStretchLastSection(false);
    for (int i = 0; i < m_gameOrder->columnCount(); ++i)
        m_gameList->setColumnWidth(i, twipsToPixels(GameColumnWidths[i]));
    // In the order the servers answered until the player clicks a heading.
    m_gameList->header()->setSortIndicator(-1, Qt::AscendingOrder);
    m_gameList->setSortingEnabled(true);
    place(m_gameList, m_layout.lstGames);
    m_gameList->show(); // made after its frame was shown, it would otherwise stay hidden
    createGameFilters();
    setTabOrder();
    return m_gameList;
}

void frmMain::createGameFilters()
{
    m_hideEmpty = new QCheckBox(QStringLiteral("Hide empty"), m_scanPanel);
    m_hideEmpty->setObjectName(QStringLiteral("chkHideEmpty"));
    connect(m_hideEmpty, &QCheckBox::toggled, m_gameFilter, &scan::ServerFilter::setHideEmpty);
    m_hideFull = new QCheckBox(QStringLiteral("Hide full"), m_scanPanel);
    m_hideFull->setObjectName(QStringLiteral("chkHideFull"));
    connect(m_hideFull, &QCheckBox::toggled, m_gameFilter, &scan::ServerFilter::setHideFull);
    m_filterText = new QLineEdit(m_scanPanel);
    m_filterText->setObjectName(QStringLiteral("txtFilter"));
    m_filterText->setAccessibleName(QStringLiteral("Filter servers"));
    m_filterText->setPlaceholderText(QStringLiteral("Filter"));
    m_filterText->setClearButtonEnabled(true);
    connect(m_filterText, &QLineEdit::textChanged, m_gameFilter, &scan::ServerFilter::setText);
    placeGameFilters();
}

void frmMain::placeGameFilters()
{
    if (!m_filterText)
        return;
    // Shown only where they leave the buttons their room: a narrow window has none for them.
    const float room = m_layout.cmdUserINI.left - 60;
    const float filterMinimum = 900;
    const auto placeIn = [&](QWidget *filter, const TwipRect &rect, float width) {
        place(filter, rect);
        filter->setVisible(rect.left + width <= room);
    };
    placeIn(m_hideEmpty, m_layout.chkHideEmpty, m_layout.chkHideEmpty.width);
    placeIn(m_hideFull, m_layout.chkHideFull, m_layout.chkHideFull.width);
    placeIn(m_filterText, m_layout.txtFilter, filterMinimum);
}

void frmMain::createLobbyPanel()
{
    m_lobbyPanel = new QGroupBox(this);
    m_lobbyPanel->setObjectName(QStringLiteral("fraLobby"));
    place(m_lobbyPanel, m_layout.fraLobby);

    m_settingsFrame = new QGroupBox(QStringLiteral("IRC Settings"), m_lobbyPanel);
    m_settingsFrame->setObjectName(QStringLiteral("fraIRC"));
    // Opaque: after a lost connection it lies over the transcript kept in view.
    setColours(m_settingsFrame, QPalette::Window, QPalette::WindowText);
    place(m_settingsFrame, {120, 240, 3375, 1455});

    m_nickLabel = new QLabel(QStringLiteral("Nickname"), m_settingsFrame);
    m_nickLabel->setObjectName(QStringLiteral("Label1"));
    place(m_nickLabel, {120, 480, 735, 255});

    m_nick = new QLineEdit(m_settingsFrame);
    m_nick->setObjectName(QStringLiteral("txtIRCNick"));
    m_nick->setAccessibleName(QStringLiteral("Nickname"));
    m_nickLabel->setBuddy(m_nick);
    place(m_nick, {960, 360, 2175, 375});

    m_connect = new QPushButton(QStringLiteral("Connect"), m_settingsFrame);
    m_connect->setObjectName(QStringLiteral("cmdIRCConnect"));
    place(m_connect, {1560, 840, 1575, 375});

    // The panels lie over the tab strip's page area.
    m_helpPanel->raise();
    m_scanPanel->raise();
    m_lobbyPanel->raise();
    m_bottomBar->raise();
}

// The lobby's transcript, user list and message box wait for the first connection, which shows
// them: until then the lobby shows its settings alone.
void frmMain::createChatBoxes()
{
    if (m_transcript)
        return;
    m_transcript = new QPlainTextEdit(m_lobbyPanel);
    m_transcript->setObjectName(QStringLiteral("txtChat"));
    m_transcript->setAccessibleName(QStringLiteral("Chat transcript"));
    m_transcript->setReadOnly(true);
    m_transcript->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_transcript->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(m_transcript, m_layout.txtChat);
    m_transcript->hide();

    m_chatUsers = new QListWidget(m_lobbyPanel);
    m_chatUsers->setObjectName(QStringLiteral("lstChatUsers"));
    m_chatUsers->setAccessibleName(QStringLiteral("Chat users"));
    m_chatUsers->setSortingEnabled(false);
    place(m_chatUsers, m_layout.lstChatUsers);
    m_chatUsers->hide();

    m_message = new QLineEdit(QStringLiteral("Hello"), m_lobbyPanel);
    m_message->setObjectName(QStringLiteral("txtChatMsg"));
    m_message->setAccessibleName(QStringLiteral("Chat message"));
    place(m_message, m_layout.txtChatMsg);
    m_message->hide();

    // The box follows the end until the player scrolls back from it.
    m_transcriptView = new TranscriptView(m_chat->transcript(), m_transcript);
    m_chatInput = new ChatInput(
        m_message,
        [this] {
            QStringList users;
            for (int row = 0; row < m_chatUsers->count(); ++row)
                users.append(m_chatUsers->item(row)->text());
            return users;
        },
        [this] { return m_chat->nick(); }, this);
    connect(m_message, &QLineEdit::returnPressed, this, &frmMain::sendTypedLine);
    setTabOrder();
}

void frmMain::createOwners()
{
    new CaretRest(this);
    m_lobby = new chat::ChatLobby(
        [this] {
            const textlines::ReadResult file =
                settings::readFile(settings::filePath(m_programFolder));
            if (file.tooLarge) {
                chat::ChatSettings unread;
                unread.unreadable = QString::fromLatin1(settings::TooLargeText);
                return unread;
            }
            return chat::chatSettings(
                [&file](const QString &key) { return settings::valueOf(file.lines, key); },
                m_programFolder);
        },
        [this] {
            m_nick->setText(m_nick->text().replace(u' ', u'_'));
            return m_nick->text();
        },
        this);
    m_chat = &m_lobby->session();
    connect(m_lobby, &chat::ChatLobby::connecting, this, &frmMain::chatConnecting);
    connect(m_lobby, &chat::ChatLobby::ended, this, &frmMain::showChatLobbyIdle);
    connect(m_lobby, &chat::ChatLobby::statusChanged, this, &frmMain::setStatus);
    connect(m_lobby, &chat::ChatLobby::errorRaised, this, &frmMain::showError);
    connect(m_chat, &chat::ChatSession::statusChanged, this, &frmMain::setStatus);
    connect(m_chat, &chat::ChatSession::connected, this, &frmMain::chatConnected);
    connect(m_chat, &chat::ChatSession::welcomed, this, &frmMain::chatWelcomed);
    connect(m_chat, &chat::ChatSession::namesReplaced, this, &frmMain::showChatUsers);
    connect(m_chat, &chat::ChatSession::messagesReturned, this, &frmMain::restoreReturnedLines);
    connect(m_chat, &chat::ChatSession::peerMessage, this, &frmMain::peerSpoke);
    connect(m_chat, &chat::ChatSession::attentionWanted, this, &frmMain::lobbyCallsForPlayer);
    connect(m_connect, &QPushButton::clicked, this, &frmMain::connectPressed);
    connect(m_nick, &QLineEdit::returnPressed, m_connect, &QPushButton::click);

    m_engine = new scan::ScanEngine(this);
    m_scanView = std::make_unique<ScanView>(*this);
    m_scan = new scan::GameScan(*m_engine, *m_scanView, m_programFolder, this);
    connect(m_chat, &chat::ChatSession::lobbyHostSeen, m_scan, &scan::GameScan::chatHostSeen);
    connect(m_chat, &chat::ChatSession::whoEnded, m_scan, &scan::GameScan::chatHostsAnswered);
    connect(m_chat, &chat::ChatSession::connectionLost, m_scan, &scan::GameScan::chatHostsAnswered);
    connect(m_scanButton, &QPushButton::clicked, this, &frmMain::scanPressed);
    connect(m_scan, &scan::GameScan::finished, this, &frmMain::scanFinished);

    m_refresh = new scan::ServerRefresh(*m_engine->rows(), scan::steadyClock(), this);
    m_lobbyWatcher = new chat::LobbyWatcher(*m_chat, this);
    connect(m_lobbyWatcher, &chat::LobbyWatcher::hostLearned, m_refresh,
            &scan::ServerRefresh::probeLobbyHost);
    connect(m_lobbyWatcher, &chat::LobbyWatcher::memberLeft, m_refresh,
            &scan::ServerRefresh::lobbyMemberLeft);
    connect(m_lobbyWatcher, &chat::LobbyWatcher::memberRenamed, m_refresh,
            &scan::ServerRefresh::lobbyMemberRenamed);
    connect(m_refresh, &scan::ServerRefresh::hostingFound, this, &frmMain::tellHosting);
    // A chat server names a loopback host truly only when it runs on this machine.
    connect(m_chat, &chat::ChatSession::connected, m_refresh,
            [this] { m_refresh->engine().setLobbyLoopback(m_chat->serverOnLoopback()); });

    m_prompts = std::make_unique<dialogs::WindowPrompts>(this);
    m_gameFiles = std::make_unique<gamefiles::GameFiles>(
        *m_prompts, [this](const QString &text) { setStatus(text); }, m_programFolder);
    connect(m_runGame, &QPushButton::clicked, this, &frmMain::runGamePressed);
    connect(m_updateUserIni, &QPushButton::clicked, this, &frmMain::updateUserIniPressed);
}

void frmMain::setTabOrder()
{
    QList<QWidget *> order = {
        m_tabs,          m_lobbyPanel, m_scanPanel,  m_helpPanel,     m_gameList,  m_hideEmpty,
        m_hideFull,      m_filterText, m_scanButton, m_updateUserIni, m_bottomBar, m_runGame,
        m_helpText,      m_helpBanner, m_status,     m_message,       m_chatUsers, m_transcript,
        m_settingsFrame, m_connect,    m_nick,       m_nickLabel};
    order.removeAll(nullptr); // the controls made when first needed, until they are
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutControls();
}

void frmMain::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // The window manager's frame becomes known only after the first pass: lay out again with it.
    if (frameGeometry().size() - geometry().size() != m_frameExtra)
        layOutControls();
}

void frmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (frameGeometry().size() - geometry().size() != m_frameExtra)
        layOutControls();
}

void frmMain::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (tabSeen(LobbyTab))
            clearTabMark(LobbyTab, m_lobbyMarked);
        if (tabSeen(GameScanTab))
            clearTabMark(GameScanTab, m_gameScanMarked);
    }
}

void frmMain::closeEvent(QCloseEvent *event)
{
    event->accept();
    closeDown();
}

void frmMain::layOutControls()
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
    place(m_tabs, m_layout.tabStrip);
    place(m_lobbyPanel, m_layout.fraLobby);
    place(m_scanPanel, m_layout.fraGameScan);
    place(m_helpPanel, m_layout.fraHelp);
    if (m_gameList)
        place(m_gameList, m_layout.lstGames);
    placeGameFilters();
    place(m_scanButton, m_layout.cmdScan);
    place(m_updateUserIni, m_layout.cmdUserINI);
    if (m_transcript) {
        place(m_transcript, m_layout.txtChat);
        place(m_chatUsers, m_layout.lstChatUsers);
        place(m_message, m_layout.txtChatMsg);
        moveChatCaret();
    }
    if (m_helpText) {
        place(m_helpBanner, m_layout.picHelp);
        place(m_helpText, m_layout.txtHelp);
    }
    place(m_runGame, m_layout.cmdRunGame);
    // The bottom bar is docked: it spans the client width along the bottom edge.
    const int barHeight = twipsToPixels(615);
    m_bottomBar->setGeometry(0, height() - barHeight, width(), barHeight);
}

void frmMain::moveChatCaret()
{
    // The transcript ends with a line end; the caret goes just before it, at the end of the
    // last line, which the box shows.
    if (!m_transcript)
        return;
    m_transcript->moveCursor(QTextCursor::End);
    m_transcript->ensureCursorVisible();
}

void frmMain::showChosenPanel()
{
    const QString caption = m_tabs->tabText(m_tabs->currentIndex());
    if (caption == QLatin1String("Chat Lobby")) {
        m_lobbyPanel->setVisible(true);
        m_scanPanel->setVisible(false);
        m_helpPanel->setVisible(false);
        moveChatCaret();
        if (tabSeen(LobbyTab))
            clearTabMark(LobbyTab, m_lobbyMarked);
    } else if (caption == QLatin1String("Game Scan")) {
        gameList();
        m_lobbyPanel->setVisible(false);
        m_scanPanel->setVisible(true);
        m_helpPanel->setVisible(false);
        if (tabSeen(GameScanTab))
            clearTabMark(GameScanTab, m_gameScanMarked);
    } else if (caption == QLatin1String("Help")) {
        fillHelpPanel();
        m_lobbyPanel->setVisible(false);
        m_scanPanel->setVisible(false);
        m_helpPanel->setVisible(true);
    }
}

void frmMain::closeDown()
{
    // No quit line: the connection is simply dropped.
    m_lobby->abort();
    m_scan->stop();
    m_refresh->setHeld(true);
    hide();
    QCoreApplication::exit(0);
}

void frmMain::connectPressed()
{
    if (!m_lobby->connectNow())
        dialogs::message(this, QGuiApplication::applicationDisplayName(),
                         QStringLiteral("Nickname cannot be blank!"));
}

void frmMain::chatConnecting()
{
    m_lobbyPanel->setEnabled(false);
    m_settingsFrame->setVisible(false);
}

void frmMain::chatConnected()
{
    setStatus(QStringLiteral("IRC Connecting....wait...."));
    createChatBoxes();
    m_transcript->setVisible(true);
    m_chatUsers->setVisible(true);
    m_message->setVisible(true);
    // Greyed with the lobby until the welcome enables it.
    m_chatUsers->setEnabled(true);
    m_message->setEnabled(true);
    // Hidden since a lost connection, the box may hold lines of that one: it opens on the latest.
    moveChatCaret();
}

void frmMain::sendTypedLine()
{
    // A line the lobby did not take stays in the box, to be mended.
    const QString text = m_message->text();
    if (m_chat->sendMessage(text)) {
        m_chatInput->noteSent(text);
        m_message->setText(QString());
    }
}

void frmMain::chatWelcomed()
{
    m_lobbyPanel->setEnabled(true);
    createChatBoxes();
    m_message->setFocus(); // what the player types next is for the lobby
}

void frmMain::showChatUsers(const QStringList &names)
{
    createChatBoxes();
    m_chatUsers->clear();
    m_chatUsers->addItems(names);
}

void frmMain::restoreReturnedLines(const QString &typed)
{
    // Ahead of what the player has typed since, to be sent again once back in the channel.
    createChatBoxes();
    const QString typedSince = m_message->text();
    m_message->setText(typedSince.isEmpty() ? typed : typed + u'\n' + typedSince);
}

void frmMain::showError(const QString &text)
{
    // On the status line at once, so nothing older stands behind the box.
    setStatus(text);
    dialogs::message(this, QStringLiteral("Error"), text, dialogs::Icon::None,
                     [this, text] { setStatus(text); });
}

void frmMain::peerSpoke(const QString &sender)
{
    createChatBoxes();
    m_chatInput->noteSpeaker(sender);
}

void frmMain::lobbyCallsForPlayer()
{
    if (tabSeen(LobbyTab))
        return;
    // The desktop is asked each time, as an earlier request may have ended when the window was
    // activated on another tab; the mark, and what a screen reader hears of it, come once.
    QApplication::alert(this);
    markTab(LobbyTab, m_lobbyMarked, lobbymark::Text);
}

void frmMain::tellHosting(const QString &nickname, const probe::ServerRow &row)
{
    const textlines::ReadResult file = settings::readFile(settings::filePath(m_programFolder));
    if (settings::valueOf(file.lines, QStringLiteral("HostingAlerts"))
            .compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
        return;
    m_chat->transcript().display(scan::hostingLine(nickname, row));
    if (!tabSeen(GameScanTab))
        markTab(GameScanTab, m_gameScanMarked, GameScanMarkText);
}

bool frmMain::tabSeen(int tab) const
{
    return isActiveWindow() && !isMinimized() && m_tabs->currentIndex() == tab;
}

void frmMain::markTab(int tab, bool &marked, const char *why)
{
    if (marked)
        return;
    marked = true;
    m_tabs->setTabIcon(tab, lobbymark::icon());
    m_tabs->setTabToolTip(tab, QString::fromLatin1(why));
    // The tab's tooltip is its accessible description: told once, as one change of it.
    QAccessibleEvent changed(m_tabs->tabBar(), QAccessible::DescriptionChanged);
    changed.setChild(tab);
    QAccessible::updateAccessibility(&changed);
}

void frmMain::clearTabMark(int tab, bool &marked)
{
    if (!marked)
        return;
    marked = false;
    m_tabs->setTabIcon(tab, QIcon());
    m_tabs->setTabToolTip(tab, QString());
}

void frmMain::showChatLobbyIdle(bool tryingAgain)
{
    m_settingsFrame->setVisible(true);
    m_settingsFrame->raise();
    m_lobbyPanel->setEnabled(true);
    if (!m_transcript)
        return;
    // While the lobby tries again, what was said stays to be read back; nothing can be sent,
    // and the list is the last connection's, until the next welcome.
    m_transcript->setVisible(tryingAgain);
    m_chatUsers->setVisible(tryingAgain);
    m_message->setVisible(tryingAgain);
    m_chatUsers->setEnabled(false);
    m_message->setEnabled(false);
}

void frmMain::scanPressed()
{
    if (m_scan->isRunning()) {
        m_scan->cancel();
        return;
    }
    gameList();
    // The lobby, the tabs and the game stay the player's; only a user.ini of half a scan waits
    // for this one.
    m_scanButton->setText(QStringLiteral("Stop Scan"));
    m_updateUserIni->setEnabled(false);
    m_refresh->setHeld(true); // the list is the scan's until it ends
    m_scan->start();
}

void frmMain::scanFinished()
{
    // Names and levels are never cut: each column is as wide as its longest text, at the least.
    // The rows' texts alone decide: the heading's room for the sort mark would widen them all.
    const QAbstractItemView *view = m_gameList;
    for (int i = 0; i < m_gameOrder->columnCount(); ++i)
        m_gameList->setColumnWidth(
            i, std::max(view->sizeHintForColumn(i), twipsToPixels(GameColumnWidths[i])));
    m_scanButton->setText(QStringLiteral("Scan for Games"));
    m_updateUserIni->setEnabled(true);
    m_refresh->setHeld(false);
    // The servers found are what the player looks at next, unless they have gone to chat.
    if (m_scanPanel->isVisible())
        m_gameList->setFocus();
}

void frmMain::runGamePressed()
{
    m_gameFiles->runGame();
}

void frmMain::updateUserIniPressed()
{
    // In the order the player sees them, sorted or not; a server that stopped answering is
    // no game to join.
    QStringList addresses;
    for (int row = 0; m_gameOrder && row < m_gameOrder->rowCount(); ++row) {
        const QModelIndex index = m_gameOrder->index(row, 0);
        if (index.data(scan::ServerListModel::AnsweringRole).toBool())
            addresses.append(index.data(scan::ServerListModel::TagRole).toString());
    }
    m_gameFiles->updateUserIni(addresses);
}
