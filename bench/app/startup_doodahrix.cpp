// The program's own start-up (as in src/app/main.cpp), ending at the main window's first paint.

#include "app/main_window.h"
#include "common/program_folder.h"
#include "first_paint.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Multiplayer Doodahrix"));
    frmMain window(programfolder::path());
    ExitAtFirstPaint exitAtFirstPaint(&window);
    window.show();
    return QApplication::exec();
}
