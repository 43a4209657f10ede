/*
 * Takes a line apart in one pass: skipSpaces and takeWord move a shared index along it, each
 * leaving it where the next step starts.
 */
#include "chat/irc_message.h"

namespace chat {

namespace {

qsizetype skipSpaces(const QString &line, qsizetype at)
{
    while (at < line.size() && line.at(at) == u' ')
        ++at;
    return at;
}

// The word from at to the next space or the end; at moves past it.
QString takeWord(const QString &line, qsizetype &at)
{
    qsizetype end = line.indexOf(u' ', at);
    if (end < 0)
        end = line.size();
    QString word = line.mid(at, end - at);
    at = end;
    return word;
}

} // namespace

QStringView nickOf(QStringView source)
{
    const qsizetype bang = source.indexOf(u'!');
    return bang < 0 ? QStringView() : source.first(bang);
}

QString Message::senderNick() const
{
    return nickOf(source).toString();
}

Message parseMessage(const QString &line)
{
    Message message;
    qsizetype at = 0;
    if (line.startsWith(u':')) {
        ++at;
        message.source = takeWord(line, at);
    }
    at = skipSpaces(line, at);
    message.command = takeWord(line, at);
    // Skipping spaces in the condition keeps spaces at the end from adding an empty parameter. ":s
    // 353 me = #c :a b" gives "me", "=", "#c" and "a b"; a lone ":" does add an empty one.
    while ((at = skipSpaces(line, at)) < line.size()) {
        if (line.at(at) == u':') {
            message.parameters.append(line.mid(at + 1));
            break;
        }
        message.parameters.append(takeWord(line, at));
    }
    return message;
}

} // namespace chat
