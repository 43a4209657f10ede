#include "chat/lobby_watcher.h"

#include "chat/casemapping.h"
#include "chat/chat_session.h"
#include "chat/irc_dispatch.h"
#include "chat/lobby_state.h"

#include <QTimer>

#include <utility>

namespace chat {

LobbyWatcher::LobbyWatcher(ChatSession &session, QObject *parent)
    : QObject(parent), m_session(session), m_retry(new QTimer(this))
{
    m_retry->setInterval(RetryMs);
    connect(m_retry, &QTimer::timeout, this, &LobbyWatcher::askNext);
    connect(&m_session, &ChatSession::lineReceived, this, &LobbyWatcher::lineReceived);
    connect(&m_session, &ChatSession::namesReplaced, this, &LobbyWatcher::namesReplaced);
    connect(&m_session, &ChatSession::welcomed, this, &LobbyWatcher::reset);
    connect(&m_session, &ChatSession::connectionLost, this, &LobbyWatcher::reset);
}

QString LobbyWatcher::key(const QString &nick) const
{
    return foldCase(nick, m_session.caseMapping());
}

void LobbyWatcher::reset()
{
    m_retry->stop();
    m_namesSeen = false;
    m_members.clear();
    m_waiting.clear();
    m_waitingSet.clear();
    m_asked.clear();
    m_askedInChannel.clear();
}

void LobbyWatcher::lineReceived(const Message &message)
{
    const QString &command = message.command;
    const CaseMapping mapping = m_session.caseMapping();
    if (message.isFromServer()) {
        if (command == QLatin1String("352")) {
            const std::optional<WhoReply> reply = whoReplyOf(message);
            if (!reply)
                return;
            const QString folded = key(reply->nick);
            const auto member = m_members.constFind(folded);
            if (member == m_members.cend() ||
                !(m_asked.remove(folded) || m_askedInChannel.remove(folded)))
                return;
            emit hostLearned(*member, reply->host);
        } else if (command == QLatin1String("315")) {
            const QString mask = message.parameter(1);
            if (sameName(mask, Channel, mapping))
                m_askedInChannel.clear();
            else
                m_asked.remove(key(mask));
        }
        return;
    }
    const QString sender = message.senderNick();
    if (sender.isEmpty())
        return;
    const bool own = sameName(sender, m_session.nick(), mapping);
    if (command == QLatin1String("JOIN")) {
        if (!own && sameName(message.parameter(0), Channel, mapping))
            arrive(sender);
    } else if (command == QLatin1String("PART")) {
        if (!own && sameName(message.parameter(0), Channel, mapping))
            leave(sender);
    } else if (command == QLatin1String("KICK")) {
        if (sameName(message.parameter(0), Channel, mapping))
            leave(message.parameter(1));
    } else if (command == QLatin1String("QUIT")) {
        leave(sender);
    } else if (command == QLatin1String("NICK")) {
        const QString to = message.parameter(0);
        const QString from = key(sender);
        const auto member = m_members.find(from);
        if (to.isEmpty() || member == m_members.end())
            return;
        const QString before = *member;
        m_members.erase(member);
        m_members.insert(key(to), to);
        // An answer on its way names the new nickname.
        if (m_asked.remove(from))
            m_asked.insert(key(to));
        if (m_askedInChannel.remove(from))
            m_askedInChannel.insert(key(to));
        if (m_waitingSet.remove(from)) {
            for (QString &waiting : m_waiting)
                if (waiting == from)
                    waiting = key(to);
            m_waitingSet.insert(key(to));
        }
        emit memberRenamed(before, to);
    }
}

void LobbyWatcher::namesReplaced(const QStringList &names)
{
    // The lobby as the player finds it is the press of "Scan for Games"'s to probe: only those
    // who come after are asked for.
    // None while the player is out of the channel: who was there is known again once back in.
    if (names.isEmpty())
        return;
    const bool found = std::exchange(m_namesSeen, true);
    QSet<QString> present;
    for (const QString &entry : names) {
        const QString nick = nicknameOf(entry);
        if (nick.isEmpty() || sameName(nick, m_session.nick(), m_session.caseMapping()))
            continue;
        present.insert(key(nick));
        if (!found) {
            if (m_members.size() < MaxMembers)
                m_members.insert(key(nick), nick);
        } else if (!m_members.contains(key(nick))) {
            arrive(nick);
        }
    }
    QStringList gone;
    for (auto member = m_members.cbegin(); member != m_members.cend(); ++member)
        if (!present.contains(member.key()))
            gone.append(*member);
    for (const QString &nick : std::as_const(gone))
        leave(nick);
}

void LobbyWatcher::arrive(const QString &nick)
{
    const QString folded = key(nick);
    if (m_members.contains(folded) || m_members.size() >= MaxMembers)
        return;
    m_members.insert(folded, nick);
    if (m_waitingSet.contains(folded) || static_cast<int>(m_waiting.size()) >= MaxWaiting)
        return;
    m_waiting.push_back(folded);
    m_waitingSet.insert(folded);
    askNext();
}

void LobbyWatcher::leave(const QString &nick)
{
    const QString folded = key(nick);
    const auto member = m_members.find(folded);
    if (member == m_members.end())
        return;
    const QString spelled = *member;
    m_members.erase(member);
    m_asked.remove(folded);
    m_askedInChannel.remove(folded);
    m_waitingSet.remove(folded); // its place in the queue is passed over
    emit memberLeft(spelled);
}

void LobbyWatcher::askNext()
{
    while (!m_waiting.empty() && !m_waitingSet.contains(m_waiting.front()))
        m_waiting.pop_front();
    if (m_waiting.empty()) {
        m_retry->stop();
        return;
    }
    const bool together = m_waitingSet.size() >= ChannelWhoFrom && m_askedInChannel.isEmpty();
    const QString mask = together ? Channel : m_members.value(m_waiting.front());
    if (!m_session.askHostOf(mask, SpareLines)) {
        if (!m_retry->isActive())
            m_retry->start();
        return;
    }
    if (together) {
        m_askedInChannel = m_waitingSet;
        m_waiting.clear();
        m_waitingSet.clear();
        m_retry->stop();
        return;
    }
    m_asked.insert(m_waiting.front());
    m_waitingSet.remove(m_waiting.front());
    m_waiting.pop_front();
    // One line a call: the next waits for the timer, as the budget refills.
    if (m_waiting.empty())
        m_retry->stop();
    else if (!m_retry->isActive())
        m_retry->start();
}

} // namespace chat
