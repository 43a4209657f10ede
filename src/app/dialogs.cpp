#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace dialogs {

namespace {

bool g_headless = false;
QList<QString> g_openFileAnswers;

} // namespace

QList<ShownMessage> &shownMessages()
{
    static QList<ShownMessage> shown;
    return shown;
}

QList<QString> &openFileFilters()
{
    static QList<QString> filters;
    return filters;
}

void setHeadless(bool headless)
{
    g_headless = headless;
}

void queueOpenFileAnswer(const QString &path)
{
    g_openFileAnswers.append(path);
}

ScopedHeadless::ScopedHeadless() : m_wasHeadless(g_headless)
{
    g_headless = true;
    shownMessages().clear();
    openFileFilters().clear();
    g_openFileAnswers.clear();
}

ScopedHeadless::~ScopedHeadless()
{
    g_headless = m_wasHeadless;
    shownMessages().clear();
    openFileFilters().clear();
    g_openFileAnswers.clear();
}

void message(QWidget *parent, const QString &title, const QString &text, Icon icon)
{
    if (g_headless) {
        shownMessages().append({title, text, icon});
        return;
    }
    QMessageBox box(icon == Icon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                    title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString openFile(QWidget *parent, const QString &filter)
{
    openFileFilters().append(filter);
    if (g_headless)
        return g_openFileAnswers.isEmpty() ? QString() : g_openFileAnswers.takeFirst();
    // The filter is a bare file name: it names the file type and limits the listing to that name.
    return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                        filter + QLatin1String(" (") + filter + QLatin1Char(')'));
}

} // namespace dialogs
