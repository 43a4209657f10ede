#pragma once

#include <QList>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

// How the chat's TLS connections are set up and how their failures are told to the player.
namespace net {

// The configuration a TLS connection uses: the system's authorities and those of caFile, the
// server's certificate verified. When the file cannot be read or holds no certificate, problem
// says so in the player's words and the configuration must not be used.
struct TlsSetup {
    QSslConfiguration configuration;
    QString problem;
};
TlsSetup tlsSetup(const QString &caFile);

// Why the server's certificate did not verify for host, in the player's words: each distinct
// reason once, in the order given, joined by "; ".
QString certificateTrouble(const QList<QSslError> &errors, const QString &host);

// A handshake that failed before any certificate was judged (the server speaks no TLS there, or
// none this program accepts), in the player's words.
QString handshakeTrouble(const QString &socketText);

} // namespace net
