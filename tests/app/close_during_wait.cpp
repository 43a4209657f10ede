// Opens the window, connects its chat socket to the given port, and closes the window from inside
// a wait (or from inside a wait nested in a wait). Whatever follows the wait must never run.
#include "app/main_window.h"
#include "chat/chat_session.h"
#include "common/cooperative_wait.h"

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
    auto *session = window.findChild<chat::ChatSession *>(QStringLiteral("chatSession"));
    auto *socket = window.findChild<QTcpSocket *>(QStringLiteral("WSChat"));
    auto *statusLine = window.findChild<QLabel *>(QStringLiteral("lblStatus"));
    if (!session || !socket || !statusLine) {
        std::puts("a control is missing");
        return 4;
    }
    window.show();
    // Only what the close sends counts here, not the chat registration on connecting.
    QObject::disconnect(socket, &QTcpSocket::connected, nullptr, nullptr);
    socket->connectToHost(QStringLiteral("127.0.0.1"), port);
    socket->waitForConnected(5000);

    QTimer::singleShot(0, &window, [&window, socket, statusLine, nested] {
        if (nested) {
            QTimer::singleShot(100, &window, [] {
                coop::pause(5);
                std::puts("inner wait resumed");
            });
        }
        QTimer::singleShot(nested ? 300 : 100, &window, &QWidget::close);
        coop::pause(5);
        std::puts("outer wait resumed");
        statusLine->setText(QStringLiteral("after the close"));
        socket->write("QUIT\r\n");
        socket->flush();
    });
    const int status = QApplication::exec();
    std::puts("event loop returned");
    return status == 0 ? 3 : status;
}
