#include "support/headless_dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>

namespace dialogs {

namespace {

QList<QString> g_openFileAnswers;

// Answers the window's real dialogs the moment they open, as a player who reads each box and
// clicks OK, and picks the queued file (or cancels) in the file dialog: the action goes on at
// once, and nothing waits on a dialog in a headless run.
class Answerer : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The dialog first: this filter sees every event of the process, some of them of Qt's
        // private kinds, and reads only those of the two dialogs.
        auto *box = qobject_cast<QMessageBox *>(watched);
        auto *chooser = box ? nullptr : qobject_cast<QFileDialog *>(watched);
        if ((!box && !chooser) || event->type() != QEvent::Show)
            return false;
        if (box) {
            shownMessages().append(
                {box->windowTitle(), box->text(),
                 box->icon() == QMessageBox::Information ? Icon::Information : Icon::None});
            box->done(QMessageBox::Ok);
        } else {
            if (chooser->objectName() != QLatin1String("CommonDialog1"))
                return false;
            // "User.ini (User.ini)": the bare file name the program asked with.
            const QString filter = chooser->nameFilters().value(0);
            openFileFilters().append(filter.left(filter.indexOf(QLatin1String(" ("))));
            auto *dialog = static_cast<QDialog *>(chooser);
            if (g_openFileAnswers.isEmpty()) {
                dialog->done(QDialog::Rejected);
            } else {
                chooser->selectFile(g_openFileAnswers.takeFirst());
                dialog->done(QDialog::Accepted);
            }
        }
        return false;
    }
};

Answerer *g_answerer = nullptr;

void clearRecords()
{
    shownMessages().clear();
    openFileFilters().clear();
    g_openFileAnswers.clear();
}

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

void queueOpenFileAnswer(const QString &path)
{
    g_openFileAnswers.append(path);
}

bool isHeadless()
{
    return g_answerer != nullptr;
}

void setHeadless(bool headless)
{
    if (headless == isHeadless())
        return;
    if (headless) {
        g_answerer = new Answerer;
        QCoreApplication::instance()->installEventFilter(g_answerer);
    } else {
        delete g_answerer; // which takes its filter away
        g_answerer = nullptr;
    }
}

ScopedHeadless::ScopedHeadless() : m_wasHeadless(isHeadless())
{
    setHeadless(true);
    clearRecords();
}

ScopedHeadless::~ScopedHeadless()
{
    setHeadless(m_wasHeadless);
    clearRecords();
}

} // namespace dialogs
