#pragma once

#include "chat/chat_link.h"

#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>

class QTcpSocket;

namespace net {

// The chat server's socket: a plain QTcpSocket, which gives way to a QSslSocket once TLS is asked
// for (so the TLS library loads only for a player who wants it), and stays one.
class ChatSocket : public QObject, public chat::ChatLink {
    Q_OBJECT

public:
    // Drives socket when given; either way the socket is owner's child "WSChat".
    ChatSocket(chat::ChatLink::Listener &listener, QObject *owner, QTcpSocket *socket);
    ~ChatSocket() override;

    QString open(const QString &host, quint16 port, bool tls, const QString &caFile) override;
    void abort() override;
    bool isConnected() const override;
    bool isClosed() const override;
    qint64 read(char *data, qint64 size) override;
    void write(const QByteArray &bytes) override;

private:
    void createSocket(QTcpSocket *socket, bool owned);
    void WSChat_Error();
    void WSChat_StateChanged();
    void WSChat_SslErrors(const QList<QSslError> &errors); // TLS

    chat::ChatLink::Listener &m_listener;
    QObject *m_owner;
    QTcpSocket *WSChat = nullptr;
    bool m_ownsSocket = false;
    bool m_tls = false; // the present attempt's
    QString m_host;
};

} // namespace net
