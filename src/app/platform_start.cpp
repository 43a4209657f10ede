#include "app/platform_start.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

QList<HeldMessage> *heldMessages = nullptr;
QtMessageHandler previousHandler = nullptr;

// Which displays the environment named, as the player set them.
QByteArray displaysNamed()
{
    QByteArrayList named;
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty())
            named.append(QByteArray(variable) + '=' + value);
    }
    return named.isEmpty() ? QByteArrayLiteral("the one Qt was given") : named.join(" or ");
}

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        // Qt gives up while it opens the display; nothing of the program has started yet.
        std::fprintf(stderr,
                     "Multiplayer Doodahrix needs a desktop session to show its window, and none "
                     "could be opened at %s.\n",
                     displaysNamed().constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    heldMessages->append({type, QByteArray(context.file), context.line,
                          QByteArray(context.function), QByteArray(context.category), text});
}

} // namespace

std::unique_ptr<QApplication> startApplication(int &argc, char *argv[])
{
    // Qt's messages of the start are held until it is known whether the display opened, so a
    // failed start says one line only.
    QList<HeldMessage> held;
    heldMessages = &held;
    previousHandler = qInstallMessageHandler(holdMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previousHandler);
    heldMessages = nullptr;
    for (const HeldMessage &message : std::as_const(held)) {
        const QMessageLogContext context(message.file.constData(), message.line,
                                         message.function.constData(),
                                         message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    return application;
}
