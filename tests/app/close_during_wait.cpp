// Opens the window, connects its chat socket to the given port, and closes the window from inside
// a wait (or from inside a wait nested in a wait). Whatever follows the wait must never run.
#include "app/main_window.h"

#include <QApplication>
#include <QLabel>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool nested = argc > 2 && QByteArray(argv[2]) == "nested";
    const quint16 port = argc > 1 ? static_cast<quint16>(QByteArray(argv[1]).toUInt()) : 0;

    frmMain window;
    window.show();
    // Only what the close sends counts here, not the chat registration on connecting.
    QObject::disconnect(window.WSChat, &QTcpSocket::connected, &window, nullptr);
    window.WSChat->connectToHost(QStringLiteral("127.0.0.1"), port);
    window.WSChat->waitForConnected(5000);

    QTimer::singleShot(0, &window, [&window, nested] {
        if (nested) {
            QTimer::singleShot(100, &window, [&window] {
                window.Pause(5);
                std::puts("inner wait resumed");
            });
        }
        QTimer::singleShot(nested ? 300 : 100, &window, &QWidget::close);
        window.Pause(5);
        std::puts("outer wait resumed");
        window.lblStatus->setText(QStringLiteral("after the close"));
        window.WSChat->write("QUIT\r\n");
        window.WSChat->flush();
    });
    const int status = QApplication::exec();
    std::puts("event loop returned");
    return status == 0 ? 3 : status;
}
