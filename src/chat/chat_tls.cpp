/*
 * Turns the chat settings, as read, into an endpoint, starting from defaults and replacing them
 * only with values that pass, and words the message for a certificate that fails verification.
 */
#include "chat/chat_tls.h"

#include <QDir>

namespace chat {

ChatEndpoint chatEndpoint(const QString &tlsSetting, const QString &portSetting,
                          const QString &caSetting, const QString &folder)
{
    ChatEndpoint endpoint;
    const QString tls = tlsSetting.trimmed().toLower();
    endpoint.tls = !(tls.isEmpty() || tls == QLatin1String("no") || tls == QLatin1String("false") ||
                     tls == QLatin1String("off") || tls == QLatin1String("0"));
    endpoint.port = endpoint.tls ? TlsPort : PlainPort;
    bool ok = false;
    const uint port = portSetting.trimmed().toUInt(&ok, 10);
    // "70000" parses but is out of range, and "abc" does not parse; both leave the default chosen
    // above.
    if (ok && port >= 1 && port <= 65535)
        endpoint.port = static_cast<quint16>(port);
    // An empty setting must stay empty: resolved against the folder, it would name the folder
    // itself.
    if (!caSetting.isEmpty())
        endpoint.caFile = QDir::cleanPath(QDir(folder).absoluteFilePath(caSetting));
    return endpoint;
}

QString unverifiedText(const QString &reason)
{
    return QStringLiteral("Error: the chat server's certificate could not be verified: %1.")
        .arg(reason);
}

} // namespace chat
