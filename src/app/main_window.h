#pragma once

#include "app/form_layout.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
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
class TranscriptView;

namespace chat {
class ChatLobby;
class ChatSession;
class LobbyWatcher;
} // namespace chat
namespace gamefiles {
class GameFiles;
}
namespace probe {
struct ServerRow;
}
namespace scan {
class GameScan;
class ScanEngine;
class ServerFilter;
class ServerRefresh;
class ServerListOrder;
} // namespace scan

// The program's one window: the view of the chat session, the game scan and the game files,
// which it owns and wires to its controls. Its handlers hand the work to those owners.
class frmMain : public QWidget {
    Q_OBJECT

public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // Ends the process after the window has closed: by default the event loop quits, with the
    // status given. A test that makes many windows puts in its own.
    void setEndProcess(std::function<void(int)> endProcess);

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
    class Prompts;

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
    // The error box; the status line repeats its text once it is closed.
    void showError(const QString &text);

    // Handlers.
    void Form_Resize();
    void Form_Unload();
    void TabStrip1_Click();
    void cmdIRCConnect_Click();
    void chatConnecting();
    void txtChatMsg_KeyPress();
    void WSChat_Connected();
    void WSChat_Welcome();
    void WSChat_NamesReply(const QStringList &names);
    void WSChat_Returned(const QString &typed);
    void WSChat_PeerMessage(const QString &sender);
    // Someone named the player or wrote to them: the desktop and the lobby tab are asked to show
    // it, unless the player is looking at the lobby.
    void lobbyCallsForPlayer();
    void scanPressed();
    void scanFinished();
    void cmdRunGame_Click();
    void cmdUserINI_Click();

    void showChatLobbyIdle();
    bool lobbySeen() const;
    void markLobby();
    void clearLobbyMark();
    void tellHosting(const QString &nickname, const probe::ServerRow &row);
    bool gameScanSeen() const;
    void clearGameScanMark();
    void moveChatCaret();
    void applyLayout();

    FormLayout m_layout;
    QSize m_frameExtra; // the window manager's frame at the last layout pass
    std::function<void(int)> m_endProcess;
    bool m_lobbyMarked = false;    // someone named the player while the lobby was not in view
    bool m_gameScanMarked = false; // a lobby member started hosting while the list was not in view

    QTabWidget *TabStrip1 = nullptr;

    QWidget *picBottom = nullptr;
    QPushButton *cmdRunGame = nullptr;
    QLabel *lblStatus = nullptr;

    QGroupBox *fraHelp = nullptr;
    QLabel *picHelp = nullptr;
    QPlainTextEdit *txtHelp = nullptr;

    QGroupBox *fraGameScan = nullptr;
    QPushButton *cmdUserINI = nullptr;
    QPushButton *cmdScan = nullptr;
    QTreeView *lstGames = nullptr;
    scan::ServerFilter *m_gameFilter = nullptr; // the rows the player wants to see
    QCheckBox *chkHideEmpty = nullptr;
    QCheckBox *chkHideFull = nullptr;
    QLineEdit *txtFilter = nullptr;
    scan::ServerListOrder *m_gameOrder = nullptr; // the rows in the order the player chose

    QGroupBox *fraLobby = nullptr;
    QGroupBox *fraIRC = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *txtIRCNick = nullptr;
    QPushButton *cmdIRCConnect = nullptr;
    QPlainTextEdit *txtChat = nullptr;
    QListWidget *lstChatUsers = nullptr;
    QLineEdit *txtChatMsg = nullptr;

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
    std::unique_ptr<Prompts> m_prompts;
    std::unique_ptr<gamefiles::GameFiles> m_gameFiles;
};
