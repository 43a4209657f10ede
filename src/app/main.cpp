#include "app/main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Multiplayer Doodahrix"));
    frmMain window;
    window.show();
    return QApplication::exec();
}
