#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>

#include <gtest/gtest.h>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTcpSocket;
class QTimer;
class QTreeView;
class QUdpSocket;
class QWidget;

namespace chat {
class ChatSession;
}

namespace testsupport {

// A child of the window by its object name, as the program names it; the test fails, and the
// result is null, when there is none of that name and class.
template <class T> T *control(const QObject &window, const char *name)
{
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << "no control named " << name;
    return found;
}

// A control that the window makes only when first needed (the server list, the Help panel's
// controls, the lobby's boxes, the sockets): looked up each time it is used, so a FormControls
// made before it exists still finds it afterwards.
template <class T> class Later {
public:
    Later(const QObject &window, const char *name) : m_window(&window), m_name(name) {}

    T *get() const { return control<T>(*m_window, m_name); }
    // The control, or null while it is still to be made.
    T *find() const { return m_window->findChild<T *>(QString::fromLatin1(m_name)); }
    // Made and visible: a control still to be made is not shown either.
    bool isVisible() const
    {
        const T *found = find();
        return found && found->isVisible();
    }
    T *operator->() const { return get(); }
    operator T *() const { return get(); }

private:
    const QObject *m_window;
    const char *m_name;
};

// Every control of the window, each found by its object name.
struct FormControls {
    explicit FormControls(const QWidget &window);

    QTabWidget *TabStrip1;
    QTimer *TimerLazy;
    Later<QTcpSocket> WSChat;  // made by the first Connect
    Later<QUdpSocket> WSProbe; // made by the first scan
    QWidget *picBottom;
    QPushButton *cmdRunGame;
    QLabel *lblStatus;
    QGroupBox *fraHelp;
    Later<QLabel> picHelp; // made when the Help panel is first chosen
    Later<QPlainTextEdit> txtHelp;
    QGroupBox *fraGameScan;
    QPushButton *cmdUserINI;
    QPushButton *cmdScan;
    Later<QTreeView> lstGames; // made when the Game Scan panel is first chosen, or by a scan
    QGroupBox *fraLobby;
    QGroupBox *fraIRC;
    QLabel *Label1;
    QLineEdit *txtIRCNick;
    QPushButton *cmdIRCConnect;
    Later<QPlainTextEdit> txtChat; // made when the first connection is made
    Later<QListWidget> lstChatUsers;
    Later<QLineEdit> txtChatMsg;
    chat::ChatSession *chatSession;

    // The chat socket's state, unconnected before the first Connect has made it.
    QAbstractSocket::SocketState chatSocketState() const;
    // The transcript as its CR LF text; as its box shows it, each line followed by "\n" (empty
    // before the first connection has made the box); and the hosts that WHO replies gave, each
    // after a ",".
    QString chatTranscript() const;
    QString chatShown() const;
    QString chatHostList() const;

    // The server list as the player sees it, sorted or not: its rows, a cell's text as shown,
    // a cell's stored text whole, and the addresses (Tags) in order.
    int gameRows() const;
    QString gameCell(int row, int column) const;
    QString gameField(int row, int column) const;
    QStringList gameAddresses() const;
    // Rows as a scan leaves them, one per address, named "A server".
    void addGameRows(const QStringList &addresses) const;
    // Presses "Scan for Games" and waits for the scan to end (the button enabled again).
    bool scanAndWait(int timeoutMs = 30000) const;
    // After a press of Connect: true once the attempt has left "IRC Connecting....wait..",
    // connected or not.
    bool connectAttemptEnded(int timeoutMs = 35000) const;
};

// The window's controls, found afresh: for one line of a test, `ui(window).lblStatus->text()`.
inline FormControls ui(const QWidget &window)
{
    return FormControls(window);
}

} // namespace testsupport
