#include "chat/chat_lobby.h"

#include "chat/chat_session.h"
#include "chat/reconnect.h"

#include <QTime>

#include <utility>

namespace chat {

ChatLobby::ChatLobby(std::function<ChatSettings()> readSettings, std::function<QString()> nickname,
                     QObject *parent)
    : QObject(parent), m_readSettings(std::move(readSettings)), m_nickname(std::move(nickname)),
      m_session(new ChatSession(this)), m_reconnect(new Reconnect(this))
{
    setObjectName(QStringLiteral("chatLobby"));
    connect(m_session, &ChatSession::connectFailed, this, &ChatLobby::failed);
    connect(m_session, &ChatSession::connectionLost, this, &ChatLobby::lost);
    connect(m_session, &ChatSession::nicknameRefused, this, &ChatLobby::nicknameRefused);
    connect(m_session, &ChatSession::welcomed, m_reconnect, &Reconnect::welcomed);
    connect(m_reconnect, &Reconnect::tryNow, this, &ChatLobby::tryAgain);
    connect(m_reconnect, &Reconnect::scheduled, this, &ChatLobby::scheduled);
}

ChatLobby::~ChatLobby()
{
    // The session closing as it goes must find no handler of this lobby left to call.
    QObject::disconnect(m_session, nullptr, this, nullptr);
}

bool ChatLobby::connectNow()
{
    m_reconnect->stop();
    const QString nick = m_nickname();
    if (nick.isEmpty())
        return false;
    connectWith(nick);
    return true;
}

void ChatLobby::abort()
{
    m_reconnect->stop();
    m_session->abort();
}

void ChatLobby::tryAgain()
{
    const QString nick = m_nickname();
    if (nick.isEmpty()) {
        m_reconnect->stop();
        return;
    }
    connectWith(nick);
}

void ChatLobby::connectWith(const QString &nick)
{
    const ChatSettings settings = m_readSettings();
    if (!settings.unreadable.isEmpty()) {
        m_reconnect->stop();
        emit ended(false);
        emit errorRaised(settings.unreadable);
        return;
    }
    m_reconnect->setFirstWait(settings.reconnectWaitMs);
    emit connecting();
    m_session->connectTo(settings.server, settings.password, nick, settings.endpoint());
}

void ChatLobby::failed(const QString &text, ConnectFailure failure)
{
    // Trying again cannot mend a refused certificate, and the player must know of it.
    endOfAttempt(text, failure == ConnectFailure::CertificateRefused);
}

void ChatLobby::nicknameRefused(const QString &text)
{
    // After a loss the server may still hold the player's last connection under that nickname
    // until it notices, so the tries go on; on the player's press the player picks another.
    endOfAttempt(text, false);
}

void ChatLobby::endOfAttempt(const QString &text, bool cannotMend)
{
    const bool tryAgain = m_reconnect->isTrying() && !cannotMend;
    emit ended(tryAgain);
    if (tryAgain) {
        m_trouble = text;
        m_reconnect->connectionLost();
        return;
    }
    m_reconnect->stop();
    emit errorRaised(text);
}

void ChatLobby::lost(const QString &text)
{
    emit ended(true);
    m_trouble = text;
    m_reconnect->connectionLost();
}

void ChatLobby::scheduled(int waitMs)
{
    emit statusChanged(retryText(m_trouble, waitMs, QTime::currentTime()));
}

} // namespace chat
