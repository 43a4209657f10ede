/*
 * Builds a ChatSettings from text values handed over by a lookup function. An empty server or
 * password falls back to its default, chatEndpoint judges the TLS, port and CA values, and
 * unreadable stays empty.
 */
#include "chat/chat_settings.h"

#include "chat/irc_dispatch.h"
#include "chat/reconnect.h"

namespace chat {

ChatSettings chatSettings(const std::function<QString(const QString &key)> &setting,
                          const QString &folder)
{
    ChatSettings result;
    result.server = setting(QStringLiteral("IRCServer"));
    if (result.server.isEmpty())
        result.server = QString::fromLatin1(DefaultServer);
    result.password = setting(QStringLiteral("IRCPassword"));
    if (result.password.isEmpty())
        result.password = QString::fromLatin1(DefaultPassword);
    // Read in one call because the port's default hangs on the TLS value.
    const ChatEndpoint endpoint =
        chatEndpoint(setting(QStringLiteral("IRCTLS")), setting(QStringLiteral("IRCPort")),
                     setting(QStringLiteral("IRCCACertificates")), folder);
    result.tls = endpoint.tls;
    result.port = endpoint.port;
    result.caFile = endpoint.caFile;
    result.reconnectWaitMs = firstReconnectWaitMs(setting(QStringLiteral("ReconnectWait")));
    return result;
}

} // namespace chat
