#pragma once

#include "app/form_layout.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeView;
class ChatInput;
class StatusLine;
class TranscriptView;

namespace chat {
class ChatLobby;
class ChatSession;
class LobbyWatcher;
} // namespace chat
namespace gamefiles {
class GameFiles;
class Prompts;
} // namespace gamefiles
namespace probe {
struct ServerRow;
}
namespace scan {
class GameScan;
class ScanEngine;
class ServerFilter;
class ServerListOrder;
class ServerRefresh;
} // namespace scan

// The program's one window: the view of the chat session, the game scan and the game files,
// which it owns and wires to its controls. Its handlers hand the work to those owners.
class frmMain : public QWidget {
    Q_OBJECT

public:
    // settings.ini and ips.txt are the ones in the program's folder.
    explicit frmMain(const QString &programFolder, QWidget *parent = nullptr);
    ~frmMain() override;

    // Twips, the unit of every place and size, to logical pixels.
    static int twipsToPixels(float twips);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    class ScanView;

    void createBottomBar();
    void createHelpPanel();
    QTreeView *gameList();
    void createGameFilters();
    void placeGameFilters();
    void fillHelpPanel();
    void createGameScanPanel();
    void createLobbyPanel();
    void createChatBoxes();
    void createTabStrip();
    void createOwners();
    void setTabOrder();

    void setStatus(const QString &text);
    // The error box; the status line shows its text at once, and again once it is closed.
    void showError(const QString &text);

    // Handlers.
    void layOutControls();
    void closeDown();
    void showChosenPanel();
    void connectPressed();
    void chatConnecting();
    void sendTypedLine();
    void chatConnected();
    void chatWelcomed();
    void showChatUsers(const QStringList &names);
    void restoreReturnedLines(const QString &typed);
    void peerSpoke(const QString &sender);
    // Someone named the player or wrote to them: the desktop and the lobby tab are asked to show
    // it, unless the player is looking at the lobby.
    void lobbyCallsForPlayer();
    void scanPressed();
    void scanFinished();
    // A lobby player's game answered for the first time: the lobby is told, and the Game Scan
    // tab marked until it is seen.
    void tellHosting(const QString &nickname, const probe::ServerRow &row);
    void runGamePressed();
    void updateUserIniPressed();

    // The settings frame over the lobby; the transcript, the user list and the message box stay
    // in view, greyed, while the lobby tries again by itself.
    void showChatLobbyIdle(bool tryingAgain);
    // The player looks at that tab: the window is active and shows it.
    bool tabSeen(int tab) const;
    // The tab's red dot and the tool tip that says why, until the player looks at it.
    void markTab(int tab, bool &marked, const char *why);
    void clearTabMark(int tab, bool &marked);
    void moveChatCaret();
    void applyLayout();

    QString m_programFolder;
    FormLayout m_layout;
    QSize m_frameExtra;            // the window manager's frame at the last layout pass
    bool m_lobbyMarked = false;    // someone named the player while the lobby was not in view
    bool m_gameScanMarked = false; // a lobby member started hosting while the list was not in view

    QTabWidget *m_tabs = nullptr;

    QWidget *m_bottomBar = nullptr;
    QPushButton *m_runGame = nullptr;
    StatusLine *m_status = nullptr;

    QGroupBox *m_helpPanel = nullptr;
    QLabel *m_helpBanner = nullptr;
    QPlainTextEdit *m_helpText = nullptr;

    QGroupBox *m_scanPanel = nullptr;
    QPushButton *m_updateUserIni = nullptr;
    QPushButton *m_scanButton = nullptr;
    QTreeView *m_gameList = nullptr;
    scan::ServerFilter *m_gameFilter = nullptr;   // the rows the player wants to see
    scan::ServerListOrder *m_gameOrder = nullptr; // the rows in the order the player chose
    QCheckBox *m_hideEmpty = nullptr;
    QCheckBox *m_hideFull = nullptr;
    QLineEdit *m_filterText = nullptr;

    QGroupBox *m_lobbyPanel = nullptr;
    QGroupBox *m_settingsFrame = nullptr;
    QLabel *m_nickLabel = nullptr;
    QLineEdit *m_nick = nullptr;
    QPushButton *m_connect = nullptr;
    QPlainTextEdit *m_transcript = nullptr;
    QListWidget *m_chatUsers = nullptr;
    QLineEdit *m_message = nullptr;

    // Owners; the QObjects among them are children of the window.
    chat::ChatLobby *m_lobby = nullptr;
    chat::ChatSession *m_chat = nullptr; // the lobby's session
    TranscriptView *m_transcriptView = nullptr;
    ChatInput *m_chatInput = nullptr;
    scan::ScanEngine *m_engine = nullptr;
    std::unique_ptr<ScanView> m_scanView;
    scan::GameScan *m_scan = nullptr;
    scan::ServerRefresh *m_refresh = nullptr;     // the list kept current between scans
    chat::LobbyWatcher *m_lobbyWatcher = nullptr; // the hosts of players as they come
    std::unique_ptr<gamefiles::Prompts> m_prompts;
    std::unique_ptr<gamefiles::GameFiles> m_gameFiles;
};
