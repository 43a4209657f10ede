#include "scan_candidates.h"

namespace scan {

namespace {

QString trimSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString fileCandidate(const QString &line)
{
    return trimSpaces(line);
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
    return QStringLiteral("WHO ") + trimSpaces(name);
}

} // namespace scan
