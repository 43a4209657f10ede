/*
 * Sorts parsed server messages into the kinds the lobby handles and takes names and hosts out of
 * the replies. classify turns players' lines away first, so what follows it compares commands
 * alone. The other functions do not check the command; the caller picks them by the kind.
 */
#include "chat/irc_dispatch.h"

#include "common/text_lines.h"

namespace chat {

LineKind classify(const Message &message)
{
    if (!message.isFromServer())
        return LineKind::Other;
    const QString &command = message.command;
    // A keep-alive carries no source.
    if (command == QLatin1String("PING") && message.source.isEmpty())
        return LineKind::Ping;
    // Registration ends with 001, whatever the network calls itself in its text.
    if (command == QLatin1String("001"))
        return LineKind::Welcome;
    if (command == QLatin1String("353"))
        return LineKind::Names;
    if (command == QLatin1String("352"))
        return LineKind::Who;
    if (command == QLatin1String("366"))
        return LineKind::EndOfNames;
    if (command == QLatin1String("315"))
        return LineKind::EndOfWho;
    if (command == QLatin1String("432") || command == QLatin1String("433"))
        return LineKind::NickRefused;
    return LineKind::Other;
}

QString pongFor(const QString &line)
{
    return QString(line).replace(QLatin1String("PING"), QLatin1String("PONG"));
}

QString namesTextOf(const Message &message)
{
    // "353 me = #channel :names"; a reply without its names has none.
    return message.parameters.size() > 1 ? message.parameters.last() : QString();
}

QStringList namesIn(const QString &namesText)
{
    // Splitting an empty text would give one empty name rather than none.
    if (namesText.isEmpty())
        return {};
    return namesText.split(u' ', Qt::KeepEmptyParts);
}

qsizetype namesCountIn(const QString &namesText)
{
    // Counts what namesIn would return without building the list: "a b " has two spaces and so
    // three pieces, the last one empty.
    return namesText.isEmpty() ? 0 : namesText.count(u' ') + 1;
}

std::optional<WhoReply> whoReplyOf(const Message &message)
{
    // Parameter 0 is the player's own nickname, so the channel is 1, the host 3 and the nickname
    // 5.
    const QString host = textlines::trimSpaces(message.parameter(3));
    if (host.isEmpty() || host.contains(u',') || host.contains(u' '))
        return std::nullopt;
    return WhoReply{message.parameter(1), message.parameter(5), host};
}

} // namespace chat
