#pragma once

#include <QList>
#include <QString>

class QWidget;

// The window's modal dialogs behind a seam: in a test they answer from a queue the test fills
// and record what they would have shown, so no modal loop ever blocks a headless run.
namespace dialogs {

enum class Icon { None, Information };

// A modal message box with an OK button only.
void message(QWidget *parent, const QString &title, const QString &text, Icon icon = Icon::None);

// The open-file dialog with one bare file name as its filter. Returns the chosen file's full path,
// or an empty text when the dialog is cancelled.
QString openFile(QWidget *parent, const QString &filter);

// Test seam.
struct ShownMessage {
    QString title;
    QString text;
    Icon icon = Icon::None;
};
void setHeadless(bool headless);
QList<ShownMessage> &shownMessages();
// The answer the next openFile() gives in headless mode; with none queued it is a cancel.
void queueOpenFileAnswer(const QString &path);
// The filters that openFile() was asked with, in order.
QList<QString> &openFileFilters();

// Headless for as long as it lives, with nothing recorded and no answer queued; the seam is as it
// was before once it goes, also when a test fails halfway.
class ScopedHeadless {
public:
    ScopedHeadless();
    ~ScopedHeadless();
    ScopedHeadless(const ScopedHeadless &) = delete;
    ScopedHeadless &operator=(const ScopedHeadless &) = delete;

private:
    bool m_wasHeadless;
};

} // namespace dialogs
