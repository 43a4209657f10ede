#include "app/font_config_load.h"
#include "app/main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    FontConfigLoad fontConfig; // read while the application connects to the display
    QApplication app(argc, argv);
    fontConfig.wait();
    QApplication::setApplicationName(QStringLiteral("Multiplayer Doodahrix"));
    frmMain window;
    window.show();
    return QApplication::exec();
}
