#pragma once

#include "chat/chat_settings.h"

#include <QObject>
#include <QString>

#include <functional>

namespace chat {

class ChatSession;
class Reconnect;
enum class ConnectFailure;

// The lobby's connection as the player meets it: the session, and the tries to reach the server
// again after a welcomed connection was lost. It decides which failures are tried again and what
// the status line and the error box say of them; the window shows what it is told.
class ChatLobby : public QObject {
    Q_OBJECT

public:
    // readSettings gives the settings of each attempt, the player's press and every try alike;
    // nickname gives the nickname to connect with, an empty one when there is none.
    ChatLobby(std::function<ChatSettings()> readSettings, std::function<QString()> nickname,
              QObject *parent = nullptr);
    ~ChatLobby() override;

    ChatSession &session() const { return *m_session; }

    // The player's press: connects now, in place of any try still to come. Its failure is told
    // in the error box, and tried again only after a welcome. False, with nothing tried, when
    // there is no nickname to connect with.
    bool connectNow();
    // Drops the connection and every try still to come, as the window does when it closes.
    void abort();

signals:
    // An attempt starts, the player's or a try of the lobby's own.
    void connecting();
    // The connection ended, or never came: the player may connect again. tryingAgain while a try
    // of the lobby's own is to come.
    void ended(bool tryingAgain);
    // Why the lobby waits, and when it tries again.
    void statusChanged(const QString &text);
    // A failure the player must read and acknowledge.
    void errorRaised(const QString &text);

private:
    void connectWith(const QString &nick);
    void tryAgain();
    void failed(const QString &text, chat::ConnectFailure failure);
    void lost(const QString &text);
    void nicknameRefused(const QString &text);
    // A try of ours that did not get in: the next is scheduled, unless cannotMend.
    void endOfAttempt(const QString &text, bool cannotMend);
    void scheduled(int waitMs);

    std::function<ChatSettings()> m_readSettings;
    std::function<QString()> m_nickname;
    ChatSession *m_session = nullptr;
    Reconnect *m_reconnect = nullptr;
    QString m_trouble; // why the lobby waits to try again
};

} // namespace chat
