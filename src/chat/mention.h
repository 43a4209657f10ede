#pragma once

#include "chat/casemapping.h"

#include <QString>
#include <QStringView>

// When a player's message calls for the player of this program.
namespace chat {

// True when the text holds the nickname as a word: compared as the server compares nicknames
// (rfc1459 unless it says otherwise: ASCII letters in any case, and "[]\~" as "{}|^"), and not
// inside a longer nickname, so "ace" is named in "ace:", "@ace" and "Ace!" but not in "space" or
// "ace_".
bool namesNick(QStringView text, QStringView nick, CaseMapping mapping = CaseMapping::Rfc1459);

// A player's PRIVMSG to target calls for the player named ownNick: one sent to that nickname, or
// one that names it once its formatting codes are left out; an action ("/me") counts by its
// text, any other CTCP request (a client's VERSION or PING query) never.
bool callsFor(const QString &target, const QString &text, const QString &ownNick,
              CaseMapping mapping = CaseMapping::Rfc1459);

} // namespace chat
