// The yardstick for start-up measured from outside (startup.py): the least a Qt Widgets program
// does to show a titled window of the program's size. It paints nothing of its own and runs until
// it is ended.

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.resize(769, 535); // the main window's 11535 x 8025 twips
    window.show();
    return QApplication::exec();
}
