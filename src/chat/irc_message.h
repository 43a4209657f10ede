#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// One line from the chat server, taken apart once.
//
// line       = [":" source " "] command [" " parameters]
// parameters = { middle " " } [":" trailing]
//
// Runs of spaces separate the parts; the trailing parameter, after the first " :" that follows
// the command, is kept whole, spaces and colons included.
namespace chat {

struct Message {
    QString source;         // without its ":"; empty when the line has none
    QString command;        // as sent: a word or a three-digit reply
    QStringList parameters; // the middle ones, then the trailing one

    // The server itself sent the line: it has no source, or one without a "!". A player's lines
    // always carry nick!user@host, so a player who types "353" is only talking.
    bool isFromServer() const { return !source.contains(u'!'); }
    // The nickname of a player's line; empty for one the server sent.
    QString senderNick() const;
    // The parameter at index, or an empty text.
    QString parameter(qsizetype index) const { return parameters.value(index); }

    bool operator==(const Message &other) const
    {
        return source == other.source && command == other.command && parameters == other.parameters;
    }
};

Message parseMessage(const QString &line);

// "nick" of a source "nick!user@host"; empty for a server's name.
QStringView nickOf(QStringView source);

} // namespace chat
