// The yardsticks for start-up measured from outside (startup.py): the least a Qt Widgets program
// does to show a titled window of the program's size, running until it is ended. Built twice: bare
// (it paints only its background, so it loads no font), and with one label (WITH_LABEL), the least
// window that shows a text.

#include <QApplication>
#include <QWidget>
#ifdef WITH_LABEL
#include <QLabel>
#include <QVBoxLayout>
#endif

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.resize(769, 535); // the main window's 11535 x 8025 twips
#ifdef WITH_LABEL
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Hello"), &window));
#endif
    window.show();
    return QApplication::exec();
}
