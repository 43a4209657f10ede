/*
 * Decides whether a message calls for the player, by its target or by a whole-word search for the
 * nickname. callsFor() takes off an action's prefix and, unless the target is the player, passes
 * the text without formatting codes to namesNick().
 */
#include "chat/mention.h"

#include "chat/formatting.h"

namespace chat {

namespace {

bool isNickChar(QChar c)
{
    return c.isLetterOrNumber() || QStringView(u"[]\\`_^{|}-").contains(c);
}

} // namespace

bool namesNick(QStringView text, QStringView nick, CaseMapping mapping)
{
    if (nick.isEmpty())
        return false;
    // Folding maps each character to one, so places in the folded text are places in the text.
    const QString folded = foldCase(text, mapping);
    const QString wanted = foldCase(nick, mapping);
    // A match inside a longer word does not end the search: for "ace" in "space ace", place 2
    // fails on the "p" before it and place 6 passes.
    for (qsizetype at = folded.indexOf(wanted); at >= 0; at = folded.indexOf(wanted, at + 1)) {
        const qsizetype end = at + wanted.size();
        if ((at == 0 || !isNickChar(text.at(at - 1))) &&
            (end == text.size() || !isNickChar(text.at(end))))
            return true;
    }
    return false;
}

bool callsFor(const QString &target, const QString &text, const QString &ownNick,
              CaseMapping mapping)
{
    QStringView said(text);
    if (said.startsWith(u'\x01')) {
        // The literal is in two parts because "A" and "C" are hex digits and would extend the \x01
        // escape.
        const QStringView action = u"\x01"
                                   "ACTION ";
        if (!said.startsWith(action))
            return false;
        said = said.mid(action.size());
    }
    const bool toMe = !ownNick.isEmpty() && sameName(target, ownNick, mapping);
    return toMe || namesNick(withoutFormatting(said.toString()), ownNick, mapping);
}

} // namespace chat
