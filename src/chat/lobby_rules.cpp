/*
 * Works out what a server line does to the player's own place in the lobby channel, and words the
 * status texts that tell of it. channelChangeOf matches names under the server's case mapping and
 * returns the kind of change with its details; a line that matches no case gives a default
 * ChannelChange. It passes each reason through reasonText, so the sentence functions can add their
 * own full stop.
 */
#include "chat/lobby_rules.h"

#include "chat/formatting.h"
#include "chat/irc_dispatch.h"
#include "chat/transcript.h"
#include "common/text_lines.h"

namespace chat {

namespace {

// Starts with a space because it is appended after a full stop.
const QString ToReturn = QStringLiteral(" Type /join to return.");

QString userHostOf(QStringView source)
{
    const qsizetype bang = source.indexOf(u'!');
    return bang < 0 ? QString() : source.sliced(bang + 1).toString();
}

QString parameter(const QStringList &parameters, qsizetype at)
{
    return at < parameters.size() ? parameters.at(at) : QString();
}

// The replies that refuse a JOIN, each with what it says when the server gives no words of its
// own. 477 is ircu's (AfterNET's) for a channel of registered nicknames only, 489 InspIRCd's for
// one of secure connections only: a refusal never told would leave the player's lines waiting.
const struct {
    const char *numeric;
    const char *refusal;
} Refusals[] = {
    {"405", "you are in too many channels"},
    {"471", "the channel is full"},
    {"473", "the channel is invite only"},
    {"474", "you are banned from the channel"},
    {"475", "the channel needs a key"},
    {"477", "the channel takes registered nicknames only"},
    {"489", "the channel takes secure connections only"},
};

// Null means the numeric refuses no JOIN; channelChangeOf uses that as its test.
const char *refusalOf(QStringView numeric)
{
    for (const auto &refusal : Refusals)
        if (numeric == QLatin1String(refusal.numeric))
            return refusal.refusal;
    return nullptr;
}

QString withReason(const QString &front, const QString &reason)
{
    return reason.isEmpty() ? front : front + QStringLiteral(": ") + reason;
}

} // namespace

ChannelChange channelChangeOf(QStringView source, QStringView command,
                              const QStringList &parameters, QStringView ownNick,
                              CaseMapping mapping)
{
    ChannelChange change;
    const QStringView sender = nickOf(source);
    const auto isLobby = [&](qsizetype at) {
        return at < parameters.size() && sameName(parameters.at(at), Channel, mapping);
    };
    // A server's source has no nickname, so it never counts as the player.
    const bool fromPlayer = !sender.isEmpty() && sameName(sender, ownNick, mapping);

    if (command == QLatin1String("JOIN") && fromPlayer && isLobby(0)) {
        change.kind = ChannelChange::Kind::Joined;
        change.userHost = userHostOf(source);
    } else if (command == QLatin1String("KICK") && isLobby(0) && parameters.size() > 1 &&
               sameName(parameters.at(1), ownNick, mapping)) {
        // The player is the one named in parameter 1 here, not the sender, so fromPlayer plays no
        // part.
        change.kind = ChannelChange::Kind::Kicked;
        // A kick by the server itself has no nickname, so the whole source names who did it.
        change.by = sender.isEmpty() ? source.toString() : sender.toString();
        change.reason = reasonText(parameter(parameters, 2));
    } else if (command == QLatin1String("PART") && fromPlayer && isLobby(0)) {
        change.kind = ChannelChange::Kind::Left;
        change.reason = reasonText(parameter(parameters, 1));
    } else if (refusalOf(command) && sender.isEmpty() && isLobby(1)) {
        // Numeric replies put the player's nickname first, so the channel is parameter 1 and the
        // reason 2, as in "474 me #skirmora :reason". The empty sender keeps out a player's line
        // that merely looks like one.
        change.kind = ChannelChange::Kind::JoinRefused;
        change.numeric = command.toString();
        change.reason = reasonText(parameter(parameters, 2));
    }
    return change;
}

QString reasonText(const QString &words)
{
    // Formatting codes go first, since one after the last word would hide the full stop from the
    // check below.
    QString text = textlines::trimSpaces(visibleText(withoutFormatting(words)));
    // One stop goes, not all: "Wait..." is cut to "Wait..", and the sentence's own stop makes it
    // whole again.
    if (text.endsWith(u'.'))
        text.chop(1); // the sentence gets a full stop of its own
    return text;
}

// "Ann" and "spam" give "Kicked from #skirmora by Ann: spam. Type /join to return."; an empty
// reason drops the colon too.
QString kickedText(const QString &by, const QString &reason)
{
    return withReason(QStringLiteral("Kicked from %1 by %2").arg(Channel, by), reason) + u'.' +
           ToReturn;
}

QString leftText(const QString &reason)
{
    return withReason(QStringLiteral("Left ") + Channel, reason) + u'.' + ToReturn;
}

QString joinRefusedText(const QString &numeric, const QString &reason)
{
    // Both values go in with one arg call, so a "%1" inside the server's reason is left as it is.
    // With no reason, the numeric must be one listed in Refusals for the sentence to have words.
    return QStringLiteral("Could not join %1: %2.")
        .arg(Channel, reason.isEmpty() ? QString::fromLatin1(refusalOf(numeric)) : reason);
}

QString notInChannelText()
{
    return QStringLiteral("Not sent: you are not in ") + Channel + u'.' + ToReturn;
}

QString otherChannelText()
{
    return QStringLiteral("Not sent: the lobby's one channel is ") + Channel + u'.';
}

QString lostText(const QString &reason)
{
    return QStringLiteral("Lost the connection to the chat server: %1.").arg(reason);
}

} // namespace chat
