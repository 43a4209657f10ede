#pragma once

// The window's controls for the benchmarks, by the object names the program gives them.

#include "chat/chat_session.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace benchsupport {

// A child of the window by its object name; a benchmark cannot go on without it, so a missing
// one ends the process with its name.
template <class T> T *control(const QObject &window, const char *name)
{
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    if (!found) {
        std::fprintf(stderr, "no control named %s\n", name);
        std::exit(1);
    }
    return found;
}

// The lobby as a connection opens it: the settings frame gone, the transcript, the user list and
// the message box shown, without a server. The window makes those boxes when a connection opens.
inline void showLobbyOpen(const QObject &window)
{
    emit control<chat::ChatSession>(window, "chatSession")->connected();
    control<QGroupBox>(window, "fraIRC")->hide();
    control<QWidget>(window, "txtChat")->show();
    control<QListWidget>(window, "lstChatUsers")->show();
    control<QLineEdit>(window, "txtChatMsg")->show();
}

} // namespace benchsupport
