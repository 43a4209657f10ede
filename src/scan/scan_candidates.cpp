/*
 * Turns ips.txt lines and lobby members into candidates, and judges what a text or an address may
 * be used for. The scan engine tries ipv4Address() first and isHostName() on what is left, looks
 * names up, then checks the resulting address with isUnicast() and, for lobby hosts, isLoopback().
 * addMissing() merges nicknames here and in the engine, where two candidates may turn out to be
 * one server. Nothing here keeps state between calls.
 */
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

// The text's last label begins with a digit: no host name's last label does, so the resolver
// would read it as a number, in whatever base it spells.
bool looksNumeric(const QString &text)
{
    QStringView last = text;
    if (last.endsWith(u'.'))
        last.chop(1);
    const qsizetype dot = last.lastIndexOf(u'.');
    last = last.mid(dot + 1);
    return !last.isEmpty() && last.front().isDigit();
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
    if (text.contains(u':')) {
        // An IPv6 spelling of an IPv4 address; the sockets read that form alone.
        const QHostAddress address(text);
        bool isIPv4 = false;
        const quint32 ipv4 = address.toIPv4Address(&isIPv4);
        if (address.isNull() || !isIPv4)
            return std::nullopt;
        return ipv4;
    }
    const QList<QStringView> parts = QStringView(text).split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 ipv4 = 0;
    for (QStringView part : parts) {
        if (part.isEmpty())
            return std::nullopt;
        uint value = 0;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + static_cast<uint>(c.unicode() - u'0');
            // Checked after every digit, so value never passes 2559 and a long run of digits
            // cannot overflow it.
            if (value > 255)
                return std::nullopt;
        }
        ipv4 = (ipv4 << 8) | value;
    }
    return ipv4;
}

bool isHostName(const QString &text)
{
    if (looksNumeric(text))
        return false;
    const QByteArray ace = QUrl::toAce(text);
    // toAce() gives nothing for a name it cannot encode. A single dot at the end passes, as in
    // "example.com."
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

bool isUnicast(quint32 ipv4)
{
    const quint32 first = ipv4 >> 24;
    return first != 0 && first < 224;
}

bool isLoopback(quint32 ipv4)
{
    return ipv4 >> 24 == 127;
}

QStringList addMissing(QStringList &nicknames, QSet<QString> &known, const QStringList &more)
{
    // A set that is not empty must match the list: a nickname missing from it would be appended
    // twice.
    if (known.isEmpty() && !nicknames.isEmpty())
        known = QSet<QString>(nicknames.cbegin(), nicknames.cend());
    QStringList added;
    for (const QString &nick : more) {
        if (known.contains(nick))
            continue;
        known.insert(nick);
        nicknames.append(nick);
        added.append(nick);
    }
    return added;
}

bool isProbeable(const QString &text)
{
    // A text with a ":" is never a host name, so an IPv6 address that stands for no IPv4 one is
    // neither.
    return ipv4Address(text).has_value() || isHostName(text);
}

QList<ScanCandidate> lobbyCandidates(const QList<LobbyHost> &hosts)
{
    QList<ScanCandidate> candidates;
    // Positions, not pointers: candidates may move its entries as it grows. known grows in step
    // with it, so one position serves both.
    QHash<QString, qsizetype> seen;
    QList<QSet<QString>> known; // each candidate's nicknames
    for (const LobbyHost &member : hosts) {
        if (member.host.isEmpty())
            continue;
        const QString key = member.host.toCaseFolded();
        auto at = seen.constFind(key);
        if (at == seen.cend()) {
            at = seen.insert(key, candidates.size());
            candidates.append(ScanCandidate{member.host, {}, ScanCandidate::Origin::Lobby});
            known.append(QSet<QString>());
        }
        // A member without a nickname still gets the host probed, with no one named for it.
        if (!member.nickname.isEmpty())
            addMissing(candidates[*at].hostedBy, known[*at], {member.nickname});
    }
    return candidates;
}

} // namespace scan
