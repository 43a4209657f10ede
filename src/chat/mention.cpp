#include "chat/mention.h"

namespace chat {

namespace {

// The rfc1459 case mapping, which servers use unless they say otherwise.
char16_t folded(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u']')
        return u + (u'a' - u'A');
    if (u == u'~')
        return u'^';
    return u;
}

bool isNickChar(QChar c)
{
    return c.isLetterOrNumber() || QStringView(u"[]\\`_^{|}-").contains(c);
}

bool sameAt(QStringView text, qsizetype at, QStringView nick)
{
    for (qsizetype i = 0; i < nick.size(); ++i) {
        if (folded(text.at(at + i)) != folded(nick.at(i)))
            return false;
    }
    return true;
}

} // namespace

bool namesNick(QStringView text, QStringView nick)
{
    if (nick.isEmpty())
        return false;
    for (qsizetype at = 0; at + nick.size() <= text.size(); ++at) {
        if (!sameAt(text, at, nick))
            continue;
        const qsizetype end = at + nick.size();
        if ((at == 0 || !isNickChar(text.at(at - 1))) &&
            (end == text.size() || !isNickChar(text.at(end))))
            return true;
    }
    return false;
}

bool callsFor(const QString &target, const QString &text, const QString &ownNick)
{
    QStringView said(text);
    if (said.startsWith(u'\x01')) {
        const QStringView action = u"\x01"
                                   "ACTION ";
        if (!said.startsWith(action))
            return false;
        said = said.mid(action.size());
    }
    const bool toMe =
        !ownNick.isEmpty() && target.size() == ownNick.size() && sameAt(target, 0, ownNick);
    return toMe || namesNick(said, ownNick);
}

} // namespace chat
