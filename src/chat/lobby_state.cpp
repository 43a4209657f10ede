#include "chat/lobby_state.h"

#include "common/text_lines.h"

#include <utility>

namespace chat {

QString nicknameOf(const QString &userListEntry)
{
    const QString entry = textlines::trimSpaces(userListEntry);
    qsizetype marks = 0;
    while (marks < entry.size() && QStringView(u"@+%&~").contains(entry.at(marks)))
        ++marks;
    return entry.mid(marks);
}

void LobbyState::addNames(QString namesText)
{
    const qsizetype count = namesCountIn(namesText);
    // A text that would pass the cap is dropped whole; a later, shorter one may still fit.
    if (m_pendingNames + count > MaxPendingNames)
        return;
    m_pendingNames += count;
    m_namesTexts.append(std::move(namesText));
}

QStringList LobbyState::takeNames()
{
    QStringList names;
    names.reserve(m_pendingNames);
    for (const QString &text : std::as_const(m_namesTexts))
        names += namesIn(text);
    m_namesTexts.clear();
    m_pendingNames = 0;
    return names;
}

bool LobbyState::addWhoReply(const WhoReply &reply)
{
    if (m_channelWhoPending == 0)
        return false;
    const QString key = reply.nick.toCaseFolded();
    const auto found = m_hostIndex.constFind(key);
    if (found != m_hostIndex.constEnd()) {
        m_hosts[*found].host = reply.host;
    } else if (m_hosts.size() < MaxHosts) {
        m_hostIndex.insert(key, m_hosts.size());
        m_hosts.append({reply.nick, reply.host});
    } else {
        return false;
    }
    if (m_answered.size() < MaxHosts && reply.channel.compare(Channel, Qt::CaseInsensitive) == 0)
        m_answered.insert(key);
    return true;
}

void LobbyState::whoEnded(const QString &mask)
{
    if (m_channelWhoPending == 0 || mask.compare(Channel, Qt::CaseInsensitive) != 0)
        return;
    --m_channelWhoPending;
    m_hosts.removeIf([this](const HostRecord &record) {
        return !m_answered.contains(record.nick.toCaseFolded());
    });
    m_answered.clear();
    // Removal shifts later records, so the positions are rebuilt: dropping the first of three
    // moves place 2 to 1.
    m_hostIndex.clear();
    for (qsizetype i = 0; i < m_hosts.size(); ++i)
        m_hostIndex.insert(m_hosts.at(i).nick.toCaseFolded(), i);
}

QString LobbyState::hostOf(const QString &nick) const
{
    const auto found = m_hostIndex.constFind(nick.toCaseFolded());
    return found == m_hostIndex.constEnd() ? QString() : m_hosts.at(*found).host;
}

void LobbyState::connectionEnded()
{
    m_namesTexts.clear();
    m_pendingNames = 0;
    m_channelWhoPending = 0;
    m_answered.clear();
}

} // namespace chat
