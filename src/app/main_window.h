#pragma once

#include "app/form_layout.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTcpSocket;
class QTimer;
class QTreeWidget;
class QUdpSocket;

// The program's one window. It owns every control and all state; the chat lobby, the game scan
// and the game files are its handlers, each subsystem's in its own source file.
class frmMain : public QWidget {
    Q_OBJECT

public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // Ends the process after the window has closed. The default never returns, so no statement of
    // a handler that was waiting when the window closed ever runs again; tests put in their own.
    void setEndProcess(std::function<void(int)> endProcess);

    // The item data role that holds a server row's Tag (its address).
    static constexpr int TagRole = Qt::UserRole;

    // Twips, the unit of every place and size, to logical pixels.
    static int twipsToPixels(float twips);

    // The cooperative wait and the event-processing step.
    void Pause(float nSecond);
    void DoEvents();

    // The value of one key of settings.ini beside the executable.
    QString ReadSetting(const QString &keyName);

    // Controls, named as the rest of the program knows them.
    QTabWidget *TabStrip1 = nullptr;
    QTimer *TimerLazy = nullptr;
    QTcpSocket *WSChat = nullptr;
    QUdpSocket *WSProbe = nullptr;

    QWidget *picBottom = nullptr;
    QPushButton *cmdRunGame = nullptr;
    QLabel *lblStatus = nullptr;

    QGroupBox *fraHelp = nullptr;
    QLabel *picHelp = nullptr;
    QPlainTextEdit *txtHelp = nullptr;

    QGroupBox *fraGameScan = nullptr;
    QPushButton *cmdUserINI = nullptr;
    QPushButton *cmdScan = nullptr;
    QTreeWidget *lstGames = nullptr;

    QGroupBox *fraLobby = nullptr;
    QGroupBox *fraIRC = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *txtIRCNick = nullptr;
    QPushButton *cmdIRCConnect = nullptr;
    QPlainTextEdit *txtChat = nullptr;
    QListWidget *lstChatUsers = nullptr;
    QLineEdit *txtChatMsg = nullptr;

    // Window-level data: the hosts that WHO replies gave, each after a ",".
    QString ChatHostList;

    // ---- chat lobby -------------------------------------------------------------------------
    void cmdIRCConnect_Click();
    void WSChat_Connect();
    void WSChat_DataArrival();
    // One received line without its line end.
    void AnaliseIRC(const QString &temp);
    // Appends one line to the transcript.
    void DisplayIRC(const QString &msgtext);
    // Sends msg and CR LF in one write; nothing when the chat socket is not connected.
    void IRCSend(const QString &msg);
    // keyAscii 13 is Enter; the handler sets it to 0 to swallow the key.
    void txtChatMsg_KeyPress(int &keyAscii);
    void TimerLazy_Timer();
    // The transcript as its CR LF text.
    QString chatTranscript() const;

    // ---- game scan --------------------------------------------------------------------------

    // "Scan for Games": probes every address of ips.txt, then every host the chat users gave.
    void cmdScan_Click();
    // Asks the game server at IP (an IPv4 address or a host name) for its game and waits 0.2 s;
    // its reply in that time becomes a row of lstGames.
    void Probe(const QString &IP);
    // A datagram waiting on WSProbe: the probed server's first one ends the probe's reception.
    void WSProbe_DataArrival();

    // ---- game files -------------------------------------------------------------------------

    // Remembers a path under one key of settings.ini; a failure is not reported.
    void RewriteSetting(const QString &keyName, const QString &path);

    // The remembered path when it is usable; otherwise the user's choice from the open-file
    // dialog, remembered when it passes the acceptance test. Nothing, after the error text has
    // been shown and put on the status line, when the choice fails.
    std::optional<QString> LocateGameFile(const QString &keyName, const QString &filter,
                                          const std::function<bool(const QString &)> &accept,
                                          const QString &errorText);

    void cmdRunGame_Click();
    void cmdUserINI_Click();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createBottomBar();
    void createHelpPanel();
    void createGameScanPanel();
    void createLobbyPanel();
    void createTabStrip();
    void createSockets();
    void setTabOrder();

    // Each subsystem connects its own handlers, in its own source file.
    void connectChatLobby();
    void connectGameScan();
    void connectGameFiles();

    void Form_Resize();
    void Form_Unload();
    void TabStrip1_Click();
    void moveChatCaret();
    void applyLayout();

    FormLayout m_layout;
    std::function<void(int)> m_endProcess;

    // chat lobby
    struct ChatLobby;
    std::shared_ptr<ChatLobby> m_chat;
    void WSChat_Error();
    void WSChat_StateChanged();
    void WSChat_Lost();
    void WSChat_NoWelcome();
    void showChatLobbyIdle();

    // game files
    void reportGameFileError(const QString &text);

    // Game scan.
    void sendWhoRequest(const QString &request);
};
