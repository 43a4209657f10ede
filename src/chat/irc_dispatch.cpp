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

// Where the command word begins, after the prefix and the spaces that follow it.
qsizetype commandStart(const QString &line)
{
    qsizetype at = 0;
    if (line.startsWith(u':')) {
        at = line.indexOf(u' ');
        if (at < 0)
            return line.size();
    }
    while (at < line.size() && line.at(at) == u' ')
        ++at;
    return at;
}

// The command word as a view of the line, so that classifying a line copies nothing.
QStringView commandView(const QString &line)
{
    const qsizetype start = commandStart(line);
    qsizetype end = line.indexOf(u' ', start);
    if (end < 0)
        end = line.size();
    return QStringView(line).mid(start, end - start);
}

bool isFromServer(const QString &line)
{
    if (!line.startsWith(u':'))
        return true;
    const qsizetype end = line.indexOf(u' ');
    return !QStringView(line).left(end < 0 ? line.size() : end).contains(u'!');
}

} // namespace

LineKind classify(const QString &line)
{
    if (line.startsWith(QLatin1String("PING")))
        return LineKind::Ping;
    const QStringView command = isFromServer(line) ? commandView(line) : QStringView();
    if (command == QLatin1String("001") && line.contains(QLatin1String("Welcome to the AfterNET")))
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

QString serverCommandOf(const QString &line)
{
    return isFromServer(line) ? commandOf(line) : QString();
}

QString commandOf(const QString &line)
{
    return commandView(line).toString();
}

bool hasCommand(const QString &line, QLatin1StringView word)
{
    return commandView(line) == word;
}

QString senderNickOf(const QString &line)
{
    if (!line.startsWith(u':'))
        return {};
    const qsizetype bang = line.indexOf(u'!');
    const qsizetype space = line.indexOf(u' ');
    if (bang < 0 || (space >= 0 && bang > space))
        return {};
    return line.mid(1, bang - 1);
}

QStringList parametersOf(const QString &line, qsizetype count)
{
    QStringList parameters;
    qsizetype at = line.indexOf(u' ', commandStart(line));
    while (at >= 0 && at < line.size() && parameters.size() != count) {
        while (at < line.size() && line.at(at) == u' ')
            ++at;
        if (at >= line.size())
            break;
        if (line.at(at) == u':') {
            parameters.append(line.mid(at + 1));
            break;
        }
        const qsizetype end = line.indexOf(u' ', at);
        parameters.append(line.mid(at, end < 0 ? -1 : end - at));
        at = end;
    }
    return parameters;
}

QString pongFor(const QString &line)
{
    return QString(line).replace(QLatin1String("PING"), QLatin1String("PONG"));
}

QStringList namesOf(const QString &line)
{
    return namesIn(namesTextOf(line));
}

QString namesTextOf(const QString &line)
{
    // Counted from the end as "the last L - (p + 10) characters", p the marker's 1-based place.
    static const QString marker = Channel + QStringLiteral(" :");
    // Whoever made the channel chose how its name is spelt.
    const qsizetype p = line.indexOf(marker, 0, Qt::CaseInsensitive) + 1;
    const qsizetype count = line.size() - (p + (marker.size() - 1));
    if (count <= 0)
        return {};
    return line.right(count);
}

QStringList namesIn(const QString &namesText)
{
    return piecesOf(namesText);
}

qsizetype namesCountIn(const QString &namesText)
{
    return namesText.isEmpty() ? 0 : namesText.count(u' ') + 1;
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
