#pragma once

#include <QList>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

// How the lobby reaches its chat server: in plain text or over TLS, on which port, trusting which
// authorities besides the system's. Read from settings.ini's IRCTLS=, IRCPort= and
// IRCCACertificates= lines.
namespace chat {

inline constexpr quint16 PlainPort = 6667;
inline constexpr quint16 TlsPort = 6697;

struct ChatEndpoint {
    bool tls = false;
    quint16 port = PlainPort;
    QString caFile; // a PEM file of authorities trusted besides the system's; empty for none

    bool operator==(const ChatEndpoint &o) const
    {
        return tls == o.tls && port == o.port && caFile == o.caFile;
    }
};

// IRCTLS: empty, "no", "false", "off" or "0" (any case) is plain text; any other value is TLS,
// so that a value the program does not know never sends the password in the clear.
// IRCPort: a whole number from 1 to 65535; anything else keeps 6667, or 6697 with TLS.
// IRCCACertificates: a relative path is taken from folder (the program's own).
ChatEndpoint chatEndpoint(const QString &tlsSetting, const QString &portSetting,
                          const QString &caSetting, const QString &folder);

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

// "Error: the chat server's certificate could not be verified: REASON."
QString unverifiedText(const QString &reason);

// A handshake that failed before any certificate was judged (the server speaks no TLS there, or
// none this program accepts), in the player's words.
QString handshakeTrouble(const QString &socketText);

} // namespace chat
