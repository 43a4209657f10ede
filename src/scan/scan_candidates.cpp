#include "scan/scan_candidates.h"

#include "common/text_lines.h"

#include <QHash>
#include <QHostAddress>
#include <QUrl>

namespace scan {

namespace {

bool isWhiteSpace(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

QString fileCandidate(const QString &line)
{
    qsizetype end = line.size();
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == u'#' && (i == 0 || isWhiteSpace(line.at(i - 1)))) {
            end = i;
            break;
        }
    }
    qsizetype begin = 0;
    while (begin < end && isWhiteSpace(line.at(begin)))
        ++begin;
    while (end > begin && isWhiteSpace(line.at(end - 1)))
        --end;
    return line.mid(begin, end - begin);
}

std::optional<quint32> ipv4Address(const QString &text)
{
    const QHostAddress address(text);
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (address.isNull() || !isIPv4)
        return std::nullopt;
    return ipv4;
}

bool isHostName(const QString &text)
{
    const QByteArray ace = QUrl::toAce(text);
    if (ace.isEmpty() || ace.startsWith('.') || ace.contains(".."))
        return false;
    for (const char c : ace) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!allowed)
            return false;
    }
    return true;
}

bool isProbeable(const QString &text)
{
    // A text with a ":" is never a host name, so an IPv6 address that stands for no IPv4 one is
    // neither.
    return ipv4Address(text).has_value() || isHostName(text);
}

QString channelWhoRequest()
{
    return QStringLiteral("WHO #skirmora");
}

QList<ScanCandidate> lobbyCandidates(const QList<LobbyHost> &hosts)
{
    QList<ScanCandidate> candidates;
    QHash<QString, qsizetype> seen;
    for (const LobbyHost &member : hosts) {
        if (member.host.isEmpty())
            continue;
        const QString key = member.host.toCaseFolded();
        const auto known = seen.constFind(key);
        if (known == seen.cend()) {
            seen.insert(key, candidates.size());
            candidates.append({member.host, {}});
        }
        QStringList &nicks = candidates[seen.value(key)].hostedBy;
        if (!member.nickname.isEmpty() && !nicks.contains(member.nickname))
            nicks.append(member.nickname);
    }
    return candidates;
}

} // namespace scan
