#pragma once

#include <QByteArray>

// Whether the desktop the program starts on shows Qt's dialogs through GTK: the platform theme
// asked for (QT_QPA_PLATFORMTHEME) or the desktop named (XDG_CURRENT_DESKTOP, DESKTOP_SESSION) is
// one whose theme uses GTK's dialogs, which run only inside GLib's event loop.
bool usesGtkDialogs(const QByteArray &platformTheme, const QByteArray &currentDesktop,
                    const QByteArray &desktopSession);

// Before the application starts: Qt's own event loop rather than its GLib one (the default
// wherever GLib is installed), which costs the window a seventh more processor time for each
// chat line, unless the desktop's dialogs need GLib's or the player chose one. True when it chose;
// once the application exists, forgetQtEventLoopChoice() gives the programs the player starts
// from it (the game) the environment as it was.
bool preferQtEventLoop();
void forgetQtEventLoopChoice();
