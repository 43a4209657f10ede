#pragma once

#include "app/dialogs.h"

#include <QList>
#include <QString>

// The tests' answers to the window's real dialogs, given the moment each opens: a message box is
// recorded and closed with OK, and the open-file dialog (CommonDialog1) answers from a queue the
// test fills (a cancel when it is empty). The tests' main() turns it on for the whole run.
namespace dialogs {

struct ShownMessage {
    QString title;
    QString text;
    Icon icon = Icon::None;
};
QList<ShownMessage> &shownMessages();
// The answer the next openFile() gives; with none queued it is a cancel.
void queueOpenFileAnswer(const QString &path);
// The filters that openFile() was asked with, in order.
QList<QString> &openFileFilters();
// Answers every dialog to come, or, when off, leaves them open for the test to answer.
void setHeadless(bool headless);
bool isHeadless();

// Headless for as long as it lives, with nothing recorded and no answer queued; as it was before
// once it goes, also when a test fails halfway.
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
