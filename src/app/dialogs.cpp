/*
 * Builds message boxes and file dialogs on the heap, opens them without blocking and passes the
 * outcome to a callback from the dialog's finished signal. Each dialog is marked as it opens,
 * which is how dropOpen() later finds those to destroy unanswered. WindowPrompts forwards the same
 * calls for one fixed window.
 */
#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace dialogs {

namespace {

// Marks the dialogs opened here, so that dropOpen() leaves any other child dialog alone.
const char *const OpenedHere = "doodahrixDialog";

void openWindowModal(QDialog *dialog)
{
    dialog->setProperty(OpenedHere, true);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

} // namespace

void message(QWidget *parent, const QString &title, const QString &text, Icon icon,
             std::function<void()> dismissed)
{
    auto *box =
        new QMessageBox(icon == Icon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                        title, text, QMessageBox::Ok, parent);
    // Left to itself, Qt would show text that looks like HTML as formatted text.
    box->setTextFormat(Qt::PlainText);
    // The signal comes from the box itself, so its deletion waits for the event loop. The callback
    // may be empty, and calling an empty std::function throws.
    QObject::connect(box, &QDialog::finished, box, [box, dismissed = std::move(dismissed)] {
        box->deleteLater();
        if (dismissed)
            dismissed();
    });
    openWindowModal(box);
}

void openFile(QWidget *parent, const QString &filter, std::function<void(const QString &)> chosen)
{
    // The filter is a bare file name: it names the file type and limits the listing to that name.
    auto *dialog = new QFileDialog(parent, QString(), QString(),
                                   filter + QLatin1String(" (") + filter + QLatin1Char(')'));
    // The filter "user.ini" gives "user.ini (user.ini)": the label, then the pattern in brackets.
    dialog->setObjectName(QStringLiteral("CommonDialog1"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    QObject::connect(
        dialog, &QDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
            dialog->deleteLater();
            // The dialog still exists here, as deleteLater() only schedules its end.
            const QStringList files = dialog->selectedFiles();
            chosen(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
        });
    openWindowModal(dialog);
}

void dropOpen(QWidget *parent)
{
    const QList<QDialog *> open = parent->findChildren<QDialog *>(Qt::FindDirectChildrenOnly);
    for (QDialog *dialog : open) {
        if (!dialog->property(OpenedHere).toBool())
            continue;
        // Cutting the connections first keeps the finished signal from reaching a callback while
        // the dialog is destroyed. The deletion is immediate, so the dialog is gone when this
        // returns.
        dialog->disconnect();
        delete dialog;
    }
}

void WindowPrompts::message(const QString &title, const QString &text, Prompts::Icon icon,
                            std::function<void()> dismissed)
{
    dialogs::message(m_window, title, text,
                     icon == Prompts::Icon::Information ? dialogs::Icon::Information
                                                        : dialogs::Icon::None,
                     std::move(dismissed));
}

void WindowPrompts::openFile(const QString &filter, std::function<void(const QString &)> chosen)
{
    dialogs::openFile(m_window, filter, std::move(chosen));
}

} // namespace dialogs
