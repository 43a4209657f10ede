#include "net/chat_socket.h"

#include "net/net_makers.h"
#include "net/tls_setup.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace net {

namespace {

// Why the chat socket failed, in the player's words.
QString socketTrouble(QAbstractSocket::SocketError error, const QString &socketText)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("the server's name was not found");
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("the server refused the connection");
    case QAbstractSocket::SocketTimeoutError:
        return QString::fromLatin1(chat::NoAnswerTrouble);
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("the server closed the connection");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("the network is down or the connection was lost");
    case QAbstractSocket::SslHandshakeFailedError: // TLS
        return handshakeTrouble(socketText);
    default:
        return socketText; // an empty one is told as a closed connection
    }
}

} // namespace

chat::ChatLink *makeChatLink(chat::ChatLink::Listener &listener, QObject *owner, QTcpSocket *socket)
{
    return new ChatSocket(listener, owner, socket);
}

ChatSocket::ChatSocket(chat::ChatLink::Listener &listener, QObject *owner, QTcpSocket *socket)
    : m_listener(listener), m_owner(owner)
{
    if (socket)
        createSocket(socket, false);
}

ChatSocket::~ChatSocket()
{
    // The socket, its owner's child, may close as the owner goes: nothing here is left to call.
    if (WSChat)
        QObject::disconnect(WSChat, nullptr, this, nullptr);
}

// The one place the chat socket is made and wired.
void ChatSocket::createSocket(QTcpSocket *socket, bool owned)
{
    m_ownsSocket = owned;
    WSChat = socket;
    WSChat->setParent(m_owner);
    WSChat->setObjectName(QStringLiteral("WSChat"));
    connect(WSChat, &QTcpSocket::connected, this, [this] { m_listener.linkConnected(); });
    connect(WSChat, &QTcpSocket::readyRead, this, [this] { m_listener.linkReadyRead(); });
    connect(WSChat, &QTcpSocket::errorOccurred, this, &ChatSocket::WSChat_Error);
    connect(WSChat, &QTcpSocket::stateChanged, this, &ChatSocket::WSChat_StateChanged);
    if (auto *tls = qobject_cast<QSslSocket *>(WSChat)) { // TLS
        connect(tls, &QSslSocket::encrypted, this, [this] { m_listener.linkEncrypted(); });
        connect(tls, &QSslSocket::sslErrors, this, &ChatSocket::WSChat_SslErrors);
    }
}

QString ChatSocket::open(const QString &host, quint16 port, bool tls, const QString &caFile)
{
    m_host = host;
    m_tls = tls;
    if (!tls) {
        if (!WSChat)
            createSocket(new QTcpSocket, true);
        WSChat->connectToHost(host, port);
        return {};
    }
    if (!WSChat || (m_ownsSocket && !qobject_cast<QSslSocket *>(WSChat))) {
        if (WSChat) {
            QObject::disconnect(WSChat, nullptr, this, nullptr);
            WSChat->setObjectName(QString());
            WSChat->deleteLater();
        }
        createSocket(new QSslSocket, true);
    }
    // A CA file that cannot be used ends the attempt before anything reaches the server.
    auto *encrypting = qobject_cast<QSslSocket *>(WSChat);
    if (!encrypting)
        return QStringLiteral("this connection cannot use TLS");
    const TlsSetup setup = tlsSetup(caFile);
    if (!setup.problem.isEmpty())
        return setup.problem;
    encrypting->setSslConfiguration(setup.configuration);
    encrypting->connectToHostEncrypted(host, port);
    return {};
}

void ChatSocket::abort()
{
    if (WSChat)
        WSChat->abort();
}

bool ChatSocket::isConnected() const
{
    if (!WSChat)
        return false;
    // TLS: not before the server's certificate has verified, so nothing goes out sooner.
    if (m_tls) {
        const auto *encrypting = qobject_cast<const QSslSocket *>(WSChat);
        if (!encrypting || !encrypting->isEncrypted())
            return false;
    }
    return WSChat->state() == QAbstractSocket::ConnectedState;
}

bool ChatSocket::isClosed() const
{
    return !WSChat || WSChat->state() == QAbstractSocket::UnconnectedState;
}

qint64 ChatSocket::read(char *data, qint64 size)
{
    return WSChat ? WSChat->read(data, size) : -1;
}

void ChatSocket::write(const QByteArray &bytes)
{
    if (WSChat)
        WSChat->write(bytes);
}

void ChatSocket::WSChat_Error()
{
    m_listener.linkFailed(socketTrouble(WSChat->error(), WSChat->errorString()));
}

void ChatSocket::WSChat_StateChanged()
{
    if (WSChat->state() == QAbstractSocket::UnconnectedState)
        m_listener.linkClosed();
}

void ChatSocket::WSChat_SslErrors(const QList<QSslError> &errors)
{
    // Not ignored: the socket ends the handshake and closes once this returns.
    m_listener.linkUnverified(certificateTrouble(errors, m_host));
}

} // namespace net
