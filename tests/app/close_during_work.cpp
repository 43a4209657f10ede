// The program as main() runs it, in a folder the test gives (settings.ini and ips.txt there), and
// closed while it works: "connecting" right after the Connect press, "welcome" once the chat
// socket stands and the welcome is awaited, "scan" in the middle of a scan, "dialog" while the
// open-file dialog of Launch asks for the game. It prints only when something is amiss; its exit
// status is the event loop's.
#include "app/main_window.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::puts("usage: close_during_work connecting|welcome|scan|dialog FOLDER");
        return 2;
    }
    const QByteArray mode = argv[1];
    frmMain window(QString::fromLocal8Bit(argv[2]));
    auto *nick = window.findChild<QLineEdit *>(QStringLiteral("txtIRCNick"));
    auto *connectButton = window.findChild<QPushButton *>(QStringLiteral("cmdIRCConnect"));
    auto *scanButton = window.findChild<QPushButton *>(QStringLiteral("cmdScan"));
    auto *runButton = window.findChild<QPushButton *>(QStringLiteral("cmdRunGame"));
    if (!nick || !connectButton || !scanButton || !runButton) {
        std::puts("a control is missing");
        return 4;
    }
    window.show();

    QTimer::singleShot(0, &window, [&] {
        if (mode == "scan") {
            // The click runs the scan; the close comes while it probes.
            QTimer::singleShot(100, &window, &QWidget::close);
            scanButton->click();
            return;
        }
        if (mode == "dialog") {
            runButton->click();
            if (!window.findChild<QDialog *>()) {
                std::puts("no dialog opened");
                QCoreApplication::exit(6);
                return;
            }
            window.close();
            return;
        }
        nick->setText(QStringLiteral("ace"));
        connectButton->click();
        // The press makes the chat socket.
        auto *socket = window.findChild<QTcpSocket *>(QStringLiteral("WSChat"));
        if (!socket) {
            std::puts("no chat socket");
            QCoreApplication::exit(4);
            return;
        }
        if (mode == "connecting")
            window.close();
        else
            QObject::connect(socket, &QTcpSocket::connected, &window, &QWidget::close,
                             Qt::QueuedConnection);
    });
    // Nothing of the window may keep the process alive: a close that did not end it fails here.
    QTimer::singleShot(8000, &app, [] {
        std::puts("still running");
        QCoreApplication::exit(5);
    });
    return QApplication::exec();
}
