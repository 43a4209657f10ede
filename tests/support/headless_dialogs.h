#pragma once

#include "app/dialogs.h"

#include <QList>
#include <QString>

// The tests' stand-in for the window's dialogs: each records what it would have shown, and the
// open-file dialog answers from a queue the test fills (a cancel when it is empty). The tests'
// main() installs it for the whole run.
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
// Installs the stand-in.
void setHeadless(bool headless);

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
