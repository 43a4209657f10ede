#include "chat/irc_dispatch.h"

#include "common/text_lines.h"

namespace chat {

namespace {

// Pieces between single spaces; an empty text has none.
QStringList piecesOf(const QString &text)
{
    if (text.isEmpty())
        return {};
    return text.split(u' ', Qt::KeepEmptyParts);
}

} // namespace

LineKind classify(const QString &line)
{
    if (line.startsWith(QLatin1String("PING")))
        return LineKind::Ping;
    if (line.contains(QLatin1String("Welcome to the AfterNET")))
        return LineKind::Welcome;
    if (line.contains(QLatin1String("353")))
        return LineKind::Names;
    if (line.contains(QLatin1String("352")))
        return LineKind::Who;
    if (line.contains(QLatin1String("366")))
        return LineKind::EndOfNames;
    return LineKind::Other;
}

QString pongFor(const QString &line)
{
    return QString(line).replace(QLatin1String("PING"), QLatin1String("PONG"));
}

QStringList namesOf(const QString &line)
{
    // Counted from the end as "the last L - (p + 10) characters", p the marker's 1-based place.
    static const QString marker = Channel + QStringLiteral(" :");
    const qsizetype p = line.indexOf(marker) + 1;
    const qsizetype count = line.size() - (p + (marker.size() - 1));
    if (count <= 0)
        return {};
    return piecesOf(line.right(count));
}

std::optional<QString> whoHostOf(const QString &line)
{
    if (line.startsWith(u':') && line.left(line.indexOf(u' ')).contains(u'!'))
        return std::nullopt;
    const qsizetype p = line.indexOf(QLatin1String("352 ")) + 1;
    const QStringList pieces = piecesOf(line.mid(p));
    if (pieces.size() < 5)
        return std::nullopt;
    const QString host = textlines::trimSpaces(pieces.at(4));
    if (host.isEmpty() || host.contains(u','))
        return std::nullopt;
    return host;
}

} // namespace chat
