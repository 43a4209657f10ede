#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QObject;
class QTcpSocket;

namespace chat {

// The chat server's socket, plain or TLS, as a connection drives it. It is made by the network
// module (net/), so Qt Network is loaded only when the player first connects.
class ChatLink {
public:
    // What the socket tells its connection, each as it happens.
    class Listener {
    public:
        virtual void linkConnected() = 0;
        // TLS: the handshake is done and the server's certificate verified.
        virtual void linkEncrypted() = 0;
        // TLS: why the server's certificate did not verify, in the player's words; the socket
        // closes after it.
        virtual void linkUnverified(const QString &reason) = 0;
        virtual void linkReadyRead() = 0;
        // Why the socket failed, in the player's words; linkClosed() follows.
        virtual void linkFailed(const QString &trouble) = 0;
        // The socket is no longer connected, or never was.
        virtual void linkClosed() = 0;

    protected:
        ~Listener() = default;
    };

    virtual ~ChatLink() = default;

    // Starts connecting. TLS: authorities from caFile (a PEM file; empty for none) are trusted
    // besides the system's, and the server's certificate is verified against host. A problem
    // that keeps the attempt from starting is returned in the player's words, with nothing sent.
    virtual QString open(const QString &host, quint16 port, bool tls, const QString &caFile) = 0;
    virtual void abort() = 0;
    // Connected, and with TLS encrypted: what may go out now.
    virtual bool isConnected() const = 0;
    virtual bool isClosed() const = 0;
    virtual qint64 read(char *data, qint64 size) = 0;
    virtual void write(const QByteArray &bytes) = 0;
};

// What a connection's own deadlines tell the player, the socket's timeout alike.
inline constexpr char NoAnswerTrouble[] = "the server did not answer within 30 seconds";

// Makes the link of a connection, which owner deletes: its socket is owner's child "WSChat", the
// given socket if any.
using ChatLinkMaker = ChatLink *(*)(ChatLink::Listener &listener, QObject *owner,
                                    QTcpSocket *socket);
inline constexpr char ChatLinkMakerName[] = "doodahrixChatLink";

} // namespace chat
