#pragma once

#include "chat/chat_tls.h"

#include <QString>

#include <functional>

namespace chat {

// Where and how the lobby reaches its chat server, read from settings.ini once per Connect.
struct ChatSettings {
    QString server;
    quint16 port = PlainPort;
    bool tls = false;
    QString caFile;
    QString password;
    int reconnectWaitMs = 0; // the first wait before trying again after a lost connection
    // Why settings.ini could not be read, told in place of connecting; empty when it was read.
    QString unreadable;

    ChatEndpoint endpoint() const { return {tls, port, caFile}; }
};

// The settings from the values of settings.ini's IRCServer, IRCPassword, IRCTLS, IRCPort,
// IRCCACertificates and ReconnectWait lines (setting gives an empty text for a key without
// one), with the defaults where a value is empty; a relative CA file is taken from folder.
ChatSettings chatSettings(const std::function<QString(const QString &key)> &setting,
                          const QString &folder);

} // namespace chat
