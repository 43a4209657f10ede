#include "scan/scan_candidates.h"

#include "common/text_lines.h"

namespace scan {

QString fileCandidate(const QString &line)
{
    return textlines::trimSpaces(line);
}

QStringList chatHostPieces(const QString &chatHostList)
{
    if (chatHostList.isEmpty())
        return {};
    return chatHostList.split(u',', Qt::KeepEmptyParts);
}

QString whoRequest(const QString &userListEntry)
{
    QString name = userListEntry;
    name.remove(u'@');
    return QStringLiteral("WHO ") + textlines::trimSpaces(name);
}

} // namespace scan
