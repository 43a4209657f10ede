#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/text_lines.h"
#include "chat/irc_dispatch.h"
#include "chat/line_splitter.h"
#include "chat/transcript.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr quint16 ChatPort = 6667;
constexpr qint64 ConnectTimeoutMs = 30000;
constexpr int WelcomeTimeoutMs = 30000;
constexpr qsizetype ReadChunkBytes = 65536;

const char *const DefaultServer = "irc.afternet.org";
// The registration password is a placeholder the network does not check.
const char *const DefaultPassword = "pass";

// Why the chat socket failed, in the player's words.
QString socketTrouble(QAbstractSocket::SocketError error, const QString &socketText)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("the server's name was not found");
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("the server refused the connection");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("the server did not answer within 30 seconds");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("the server closed the connection");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("the network is down or the connection was lost");
    case QAbstractSocket::UnknownSocketError:
        return socketText.isEmpty() ? QStringLiteral("the connection was closed") : socketText;
    default:
        return socketText;
    }
}

// Enter in the message box goes to its KeyPress handler, which may swallow it.
class EnterKeyFilter : public QObject {
public:
    explicit EnterKeyFilter(frmMain *window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                int keyAscii = 13;
                m_window->txtChatMsg_KeyPress(keyAscii);
                if (keyAscii == 0)
                    return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    frmMain *m_window;
};

} // namespace

struct frmMain::ChatLobby {
    explicit ChatLobby(frmMain *window) : window(window) {}
    // The window's members go before its child sockets do: a socket closing then must find no
    // handler of the window left to call.
    ~ChatLobby() { QObject::disconnect(window->WSChat, nullptr, window, nullptr); }
    ChatLobby(const ChatLobby &) = delete;
    ChatLobby &operator=(const ChatLobby &) = delete;

    frmMain *window;
    chat::LineSplitter splitter;
    chat::Transcript transcript{QStringLiteral("txtChat\r\n")};
    QByteArray readBuffer;
    QString password;         // read at the Connect press, sent on the PASS line only
    QString server;           // the host of the present connection
    int attempt = 0;          // Connect presses so far
    int connectedAttempt = 0; // the press whose connection was last established
    bool online = false;      // between the Connect event and the loss of the connection
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
    QString errorText; // the socket's own text for that error
    // A server that takes the connection and never welcomes would leave the lobby locked.
    QTimer *welcomeDeadline = nullptr;
};

void frmMain::connectChatLobby()
{
    m_chat = std::make_shared<ChatLobby>(this);
    m_chat->transcript.attach(txtChat, [this] { moveChatCaret(); });
    m_chat->welcomeDeadline = new QTimer(this);
    m_chat->welcomeDeadline->setObjectName(QStringLiteral("chatWelcomeDeadline"));
    m_chat->welcomeDeadline->setSingleShot(true);
    m_chat->welcomeDeadline->setInterval(WelcomeTimeoutMs);
    connect(m_chat->welcomeDeadline, &QTimer::timeout, this, &frmMain::WSChat_NoWelcome);
    connect(cmdIRCConnect, &QPushButton::clicked, this, &frmMain::cmdIRCConnect_Click);
    connect(WSChat, &QTcpSocket::connected, this, &frmMain::WSChat_Connect);
    connect(WSChat, &QTcpSocket::readyRead, this, &frmMain::WSChat_DataArrival);
    connect(WSChat, &QTcpSocket::errorOccurred, this, &frmMain::WSChat_Error);
    connect(WSChat, &QTcpSocket::stateChanged, this, &frmMain::WSChat_StateChanged);
    connect(TimerLazy, &QTimer::timeout, this, &frmMain::TimerLazy_Timer);
    txtChatMsg->installEventFilter(new EnterKeyFilter(this));
}

void frmMain::cmdIRCConnect_Click()
{
    txtIRCNick->setText(txtIRCNick->text().replace(u' ', u'_'));
    if (txtIRCNick->text().isEmpty()) {
        dialogs::message(this, QGuiApplication::applicationDisplayName(),
                         QStringLiteral("Nickname cannot be blank!"));
        return;
    }
    fraLobby->setEnabled(false);
    fraIRC->setVisible(false);

    const int attempt = ++m_chat->attempt;
    m_chat->server = ReadSetting(QStringLiteral("IRCServer"));
    if (m_chat->server.isEmpty())
        m_chat->server = QString::fromLatin1(DefaultServer);
    m_chat->password = ReadSetting(QStringLiteral("IRCPassword"));
    if (m_chat->password.isEmpty())
        m_chat->password = QString::fromLatin1(DefaultPassword);
    m_chat->error = QAbstractSocket::UnknownSocketError;
    m_chat->errorText.clear();
    m_chat->splitter.clear();

    WSChat->connectToHost(m_chat->server, ChatPort);
    lblStatus->setText(QStringLiteral("IRC Connecting....wait.."));

    // The wait ends when the socket is connected, or has given up, or after 30 seconds.
    QElapsedTimer waited;
    waited.start();
    bool trying = true;
    do {
        Pause(0.1f);
        const auto state = WSChat->state();
        trying =
            state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState;
        if (trying && waited.elapsed() >= ConnectTimeoutMs) {
            WSChat->abort();
            m_chat->error = QAbstractSocket::SocketTimeoutError;
            trying = false;
        }
    } while (trying && WSChat->state() != QAbstractSocket::ConnectedState);

    if (attempt != m_chat->attempt)
        return; // the connection came and went inside the wait, and a later press took over
    if (WSChat->state() != QAbstractSocket::ConnectedState) {
        if (m_chat->connectedAttempt == attempt)
            return; // connected, then lost inside the wait: WSChat_Lost has told the player
        // Never connected: back to the idle lobby, and tell the player why.
        showChatLobbyIdle();
        const QString text =
            QStringLiteral("Could not reach the chat server %1: %2.")
                .arg(m_chat->server, socketTrouble(m_chat->error, m_chat->errorText));
        dialogs::message(this, QStringLiteral("Error"), text);
        lblStatus->setText(text);
        return;
    }

    lblStatus->setText(QStringLiteral("IRC Connecting....wait...."));
    txtChat->setVisible(true);
    lstChatUsers->setVisible(true);
    txtChatMsg->setVisible(true);
}

void frmMain::WSChat_Connect()
{
    m_chat->online = true;
    m_chat->connectedAttempt = m_chat->attempt;
    lblStatus->setText(QStringLiteral("Connected to IRC server."));
    m_chat->welcomeDeadline->start();
    IRCSend(QStringLiteral("PASS ") + m_chat->password);
    IRCSend(QStringLiteral("USER ") + txtIRCNick->text() + QStringLiteral(" 0 * ") +
            txtIRCNick->text());
    IRCSend(QStringLiteral("NICK ") + txtIRCNick->text());
}

void frmMain::WSChat_DataArrival()
{
    QByteArray &buffer = m_chat->readBuffer;
    buffer.resize(ReadChunkBytes);
    qint64 got = 0;
    while ((got = WSChat->read(buffer.data(), buffer.size())) > 0) {
        m_chat->splitter.feed(QByteArrayView(buffer.constData(), got), [this](QByteArrayView line) {
            AnaliseIRC(textlines::decode(QByteArray::fromRawData(line.data(), line.size())));
        });
    }
}

void frmMain::AnaliseIRC(const QString &temp)
{
    switch (chat::classify(temp)) {
    case chat::LineKind::Ping:
        IRCSend(chat::pongFor(temp));
        break;
    case chat::LineKind::Welcome:
        m_chat->welcomeDeadline->stop();
        lblStatus->setText(QStringLiteral("Connected to AfterNET IRC Server."));
        fraLobby->setEnabled(true);
        IRCSend(QStringLiteral("JOIN ") + chat::Channel);
        DisplayIRC(QStringLiteral(" "));
        DisplayIRC(QStringLiteral(" "));
        DisplayIRC(QStringLiteral("WELCOME TO THE"));
        DisplayIRC(QStringLiteral("Velmora Falqueron - Multiplayer Doodahrix"));
        // Enabling a running timer leaves its count alone.
        if (!TimerLazy->isActive())
            TimerLazy->start();
        break;
    case chat::LineKind::Names:
        lstChatUsers->clear();
        lstChatUsers->addItems(chat::namesOf(temp));
        break;
    case chat::LineKind::Who:
        if (const auto host = chat::whoHostOf(temp))
            ChatHostList += u',' + *host;
        break;
    case chat::LineKind::EndOfNames:
        break;
    case chat::LineKind::Other:
        DisplayIRC(temp);
        break;
    }
}

void frmMain::DisplayIRC(const QString &msgtext)
{
    // The caret goes back between the last CR and LF once the transcript box has caught up.
    m_chat->transcript.display(msgtext);
}

void frmMain::IRCSend(const QString &msg)
{
    // After the connection is lost nothing more goes out, the timer's requests included.
    if (WSChat->state() != QAbstractSocket::ConnectedState)
        return;
    WSChat->write((msg + QStringLiteral("\r\n")).toUtf8());
}

void frmMain::txtChatMsg_KeyPress(int &keyAscii)
{
    if (keyAscii != 13)
        return;
    IRCSend(QStringLiteral("PRIVMSG ") + chat::Channel + QStringLiteral(" :") + txtChatMsg->text());
    DisplayIRC(QStringLiteral(">> ") + txtChatMsg->text());
    txtChatMsg->setText(QString());
    keyAscii = 0;
}

void frmMain::TimerLazy_Timer()
{
    IRCSend(QStringLiteral("NAMES ") + chat::Channel);
}

QString frmMain::chatTranscript() const
{
    return m_chat->transcript.text();
}

void frmMain::WSChat_Error()
{
    m_chat->error = WSChat->error();
    m_chat->errorText = WSChat->errorString();
}

void frmMain::WSChat_StateChanged()
{
    if (m_chat->online && WSChat->state() == QAbstractSocket::UnconnectedState)
        WSChat_Lost();
}

void frmMain::WSChat_NoWelcome()
{
    // Told as a lost connection: the player may connect again.
    m_chat->error = QAbstractSocket::SocketTimeoutError;
    m_chat->errorText.clear();
    WSChat->abort();
}

void frmMain::WSChat_Lost()
{
    // The transcript and the user list stay as they were; the player may connect again.
    m_chat->online = false;
    TimerLazy->stop();
    m_chat->welcomeDeadline->stop();
    const QString text = QStringLiteral("Lost the connection to the chat server: %1.")
                             .arg(socketTrouble(m_chat->error, m_chat->errorText));
    lblStatus->setText(text);
    DisplayIRC(text);
    fraIRC->setVisible(true);
    fraIRC->raise();
    fraLobby->setEnabled(true);
}

void frmMain::showChatLobbyIdle()
{
    fraIRC->setVisible(true);
    fraIRC->raise();
    fraLobby->setEnabled(true);
    txtChat->setVisible(false);
    lstChatUsers->setVisible(false);
    txtChatMsg->setVisible(false);
}
