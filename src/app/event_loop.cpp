/*
 * Chooses Qt's event loop by setting QT_NO_GLIB, which has to happen before the application object
 * is made. preferQtEventLoop() returns true only when it set the variable itself;
 * forgetQtEventLoopChoice() removes it whoever set it, so it should follow only a true result.
 */
#include "app/event_loop.h"

#include <QtGlobal>

#include <algorithm>
#include <array>

bool usesGtkDialogs(const QByteArray &platformTheme, const QByteArray &currentDesktop,
                    const QByteArray &desktopSession)
{
    // The desktops for which Qt picks its GTK theme, and a theme asked for by name.
    static constexpr std::array<const char *, 9> GtkNames = {
        "gtk", "gnome", "cinnamon", "unity", "mate", "xfce", "lxde", "budgie", "pantheon"};
    for (const QByteArray &name : {platformTheme, currentDesktop, desktopSession}) {
        // Part of a name is enough, in any case: "ubuntu:GNOME" matches "gnome".
        const QByteArray lower = name.toLower();
        if (std::any_of(GtkNames.begin(), GtkNames.end(),
                        [&lower](const char *gtk) { return lower.contains(gtk); }))
            return true;
    }
    return false;
}

bool preferQtEventLoop()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Being set is what counts, even to an empty value.
    if (qEnvironmentVariableIsSet("QT_NO_GLIB"))
        return false;
    if (usesGtkDialogs(qgetenv("QT_QPA_PLATFORMTHEME"), qgetenv("XDG_CURRENT_DESKTOP"),
                       qgetenv("DESKTOP_SESSION")))
        return false;
    return qputenv("QT_NO_GLIB", "1");
#else
    return false;
#endif
}

void forgetQtEventLoopChoice()
{
    qunsetenv("QT_NO_GLIB");
}
