#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace dialogs {

namespace {

StandIn *g_standIn = nullptr;

} // namespace

void setStandIn(StandIn *standIn)
{
    g_standIn = standIn;
}

void message(QWidget *parent, const QString &title, const QString &text, Icon icon)
{
    if (g_standIn) {
        g_standIn->message(title, text, icon);
        return;
    }
    QMessageBox box(icon == Icon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                    title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString openFile(QWidget *parent, const QString &filter)
{
    if (g_standIn)
        return g_standIn->openFile(filter);
    // The filter is a bare file name: it names the file type and limits the listing to that name.
    return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                        filter + QLatin1String(" (") + filter + QLatin1Char(')'));
}

} // namespace dialogs
