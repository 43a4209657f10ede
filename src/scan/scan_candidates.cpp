#include "scan/scan_candidates.h"

#include "common/text_lines.h"

#include <QSet>

namespace scan {

QString fileCandidate(const QString &line)
{
    const QString candidate = textlines::trimSpaces(line);
    return candidate.startsWith(u'#') ? QString() : candidate;
}

QStringList chatHostPieces(const QString &chatHostList)
{
    if (chatHostList.isEmpty())
        return {};
    return chatHostList.split(u',', Qt::KeepEmptyParts);
}

QString channelWhoRequest()
{
    return QStringLiteral("WHO #skirmora");
}

QString nicknameOf(const QString &userListEntry)
{
    const QString entry = textlines::trimSpaces(userListEntry);
    qsizetype marks = 0;
    while (marks < entry.size() && QStringView(u"@+%&~").contains(entry.at(marks)))
        ++marks;
    return entry.mid(marks);
}

QStringList distinctCandidates(const QStringList &candidates)
{
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &candidate : candidates) {
        if (candidate.isEmpty())
            continue;
        const QString key = candidate.toCaseFolded();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        distinct.append(candidate);
    }
    return distinct;
}

} // namespace scan
