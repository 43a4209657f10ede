#pragma once

#include "app/form_layout.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QSortFilterProxyModel;
class QTreeView;
class ChatInput;
class StatusLine;
class TranscriptView;

namespace chat {
enum class ConnectFailure;
class ChatSession;
class Reconnect;
} // namespace chat
namespace gamefiles {
class GameFiles;
class Prompts;
} // namespace gamefiles
namespace scan {
class GameScan;
class ScanEngine;
} // namespace scan

// The program's one window: the view of the chat session, the game scan and the game files,
// which it owns and wires to its controls. Its handlers hand the work to those owners.
class frmMain : public QWidget {
    Q_OBJECT

public:
    // settings.ini and ips.txt are the ones in the program's folder.
    explicit frmMain(const QString &programFolder, QWidget *parent = nullptr);
    ~frmMain() override;

    // Asks the desktop to draw the player's eye to the window (the taskbar entry flashes, or on
    // X11 the urgency hint); tests put in their own.
    void setAskForAttention(std::function<void(QWidget *)> askForAttention);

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
    void connectChat();
    void tryAgain();
    void showNextTry(int waitMs);
    void sendTypedLine();
    void chatConnected();
    void chatConnectFailed(const QString &text, chat::ConnectFailure failure);
    void chatWelcomed();
    void showChatUsers(const QStringList &names);
    void chatLost(const QString &text);
    void nicknameRefused(const QString &text);
    void restoreReturnedLines(const QString &typed);
    void peerSpoke(const QString &sender, const QString &target, const QString &text);
    void cmdScan_Click();
    void WSProbe_ScanFinished();
    void runGamePressed();
    void updateUserIniPressed();

    // The settings frame over the lobby; the transcript, the user list and the message box stay
    // in view, greyed, while the lobby tries again by itself.
    void showChatLobbyIdle(bool tryingAgain);
    bool lobbySeen() const;
    void markLobby();
    void clearLobbyMark();
    void moveChatCaret();
    void applyLayout();

    QString m_programFolder;
    FormLayout m_layout;
    QSize m_frameExtra; // the window manager's frame at the last layout pass
    std::function<void(QWidget *)> m_askForAttention;
    bool m_lobbyMarked = false; // someone named the player while the lobby was not in view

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
    QSortFilterProxyModel *m_gameOrder = nullptr; // the rows in the order the player chose

    QGroupBox *m_lobbyPanel = nullptr;
    QGroupBox *m_settingsFrame = nullptr;
    QLabel *m_nickLabel = nullptr;
    QLineEdit *m_nick = nullptr;
    QPushButton *m_connect = nullptr;
    QPlainTextEdit *m_transcript = nullptr;
    QListWidget *m_chatUsers = nullptr;
    QLineEdit *m_message = nullptr;

    // Owners; the QObjects among them are children of the window.
    chat::ChatSession *m_chat = nullptr;
    chat::Reconnect *m_reconnect = nullptr;
    QString m_chatTrouble; // why the lobby is waiting to try again
    TranscriptView *m_transcriptView = nullptr;
    ChatInput *m_chatInput = nullptr;
    scan::ScanEngine *m_engine = nullptr;
    std::unique_ptr<ScanView> m_scanView;
    scan::GameScan *m_scan = nullptr;
    std::unique_ptr<gamefiles::Prompts> m_prompts;
    std::unique_ptr<gamefiles::GameFiles> m_gameFiles;
};
