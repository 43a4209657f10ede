#pragma once

#include <QObject>

#include <functional>

class QPlainTextEdit;

namespace chat {
class Transcript;
}

// Keeps a text box in step with the chat transcript, one block per line. The box catches up once
// per turn of the event loop, before anything is painted: the lines that survived the cap are
// added at its end and the cut ones taken from its front, so an append costs the same however
// full the transcript is, and a burst of lines costs the box no more than the lines it ends up
// showing.
class TranscriptView : public QObject {
    Q_OBJECT

public:
    // The box is given the transcript's text at once. afterUpdate runs each time the box has
    // caught up (the window puts the caret back).
    TranscriptView(chat::Transcript &transcript, QPlainTextEdit *box,
                   std::function<void()> afterUpdate = {});

    // Brings the box up to date now.
    void updateView();

private:
    void scheduleUpdate();

    chat::Transcript &m_transcript;
    QPlainTextEdit *m_box;
    std::function<void()> m_afterUpdate;
    bool m_updateScheduled = false;
};
