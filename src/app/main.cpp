#include "app/main_window.h"
#include "app/platform_start.h"
#include "common/program_folder.h"

#include <QApplication>
#include <QByteArray>
#include <QtGlobal>

#include <cstdio>

namespace {

// Whether Qt will find a display to open the window on. Without one it aborts with a page of
// advice on platform plugins; the player is told in one line instead. Windows and macOS always
// have their desktop.
bool hasDisplay(int argc, char *argv[])
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return true;
#else
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0)
            return true;
    }
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (platforms.isEmpty())
        return x11 || wayland;
    // "wayland;xcb" names plugins to try in turn, each perhaps with options after a ":".
    for (const QByteArray &entry : platforms.split(';')) {
        const qsizetype options = entry.indexOf(':');
        const QByteArray plugin = options < 0 ? entry : entry.left(options);
        if (plugin == "xcb") {
            if (x11)
                return true;
        } else if (plugin.startsWith("wayland")) {
            if (wayland)
                return true;
        } else {
            return true; // offscreen, vnc, a framebuffer: no desktop needed
        }
    }
    return false;
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    if (!hasDisplay(argc, argv)) {
        std::fputs("Multiplayer Doodahrix needs a desktop session to show its window, and none was "
                   "found (DISPLAY and WAYLAND_DISPLAY are not set).\n",
                   stderr);
        return 1;
    }
    const auto app = startApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Multiplayer Doodahrix"));
    frmMain window(programfolder::path());
    window.show();
    return QApplication::exec();
}
