#include "app/main_window.h"

#include <QApplication>
#include <QThreadPool>

int main(int argc, char *argv[])
{
    // Qt's raster engine hands every fill taller than 96 lines to this pool, one thread a core:
    // for a window of this size that gains nothing, and the first paint would start six threads.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Multiplayer Doodahrix"));
    frmMain window;
    window.show();
    return QApplication::exec();
}
