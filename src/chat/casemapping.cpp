/*
 * Picks the case rule out of a 005 line's parameters and compares names under a given rule. Both
 * foldCase() and sameName() go through folded(), one UTF-16 unit at a time, so two names are the
 * same exactly when their folded forms are equal.
 */
#include "chat/casemapping.h"

namespace chat {

namespace {

char16_t folded(char16_t c, CaseMapping mapping)
{
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c - u'A' + u'a');
    if (mapping == CaseMapping::Ascii)
        return c;
    switch (c) {
    case u'[':
        return u'{';
    case u']':
        return u'}';
    case u'\\':
        return u'|';
    case u'~':
        // StrictRfc1459 comes here too and keeps the tilde as it is.
        return mapping == CaseMapping::Rfc1459 ? u'^' : c;
    default:
        return c;
    }
}

} // namespace

std::optional<CaseMapping> caseMappingOf(const QStringList &isupportParameters)
{
    // Stays empty until a token names the mapping; a later token overrides an earlier one, so
    // "CASEMAPPING=ascii" and then "-CASEMAPPING" give Rfc1459.
    std::optional<CaseMapping> mapping;
    // The first parameter is the nickname; the server's words about the tokens, last, hold spaces.
    for (qsizetype i = 1; i < isupportParameters.size(); ++i) {
        const QString &token = isupportParameters.at(i);
        if (token.compare(QLatin1String("-CASEMAPPING"), Qt::CaseInsensitive) == 0) {
            mapping = CaseMapping::Rfc1459;
            continue;
        }
        static const QString key = QStringLiteral("CASEMAPPING=");
        if (!token.startsWith(key, Qt::CaseInsensitive))
            continue;
        const QStringView value = QStringView(token).sliced(key.size());
        if (value.compare(QLatin1String("ascii"), Qt::CaseInsensitive) == 0)
            mapping = CaseMapping::Ascii;
        else if (value.compare(QLatin1String("strict-rfc1459"), Qt::CaseInsensitive) == 0)
            mapping = CaseMapping::StrictRfc1459;
        else
            mapping = CaseMapping::Rfc1459;
    }
    return mapping;
}

QString foldCase(QStringView name, CaseMapping mapping)
{
    QString text = name.toString();
    for (QChar &c : text)
        c = QChar(folded(c.unicode(), mapping));
    return text;
}

bool sameName(QStringView a, QStringView b, CaseMapping mapping)
{
    // Folding turns one unit into one unit, so names of different lengths cannot match; the check
    // also keeps b.at(i) in range below.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (folded(a.at(i).unicode(), mapping) != folded(b.at(i).unicode(), mapping))
            return false;
    return true;
}

} // namespace chat
