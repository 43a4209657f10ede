// The yardstick for start-up: the least a Qt Widgets program does to show a window with a title
// and a label, ending at its first paint.

#include "first_paint.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal Qt Widgets"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Hello"), &window));
    ExitAtFirstPaint exitAtFirstPaint(&window);
    window.show();
    return QApplication::exec();
}
