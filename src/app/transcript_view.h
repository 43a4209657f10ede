#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QTimer;
class TranscriptBox;

namespace chat {
class Transcript;
}

// Keeps the transcript box in step with the chat transcript, one line for one. The box catches
// up on a turn of the event loop: the lines that survived the cap are added at its end and the
// cut ones taken from its front, so an append costs the same however full the transcript is, and
// a burst of lines costs the box no more than the lines it ends up showing. A line after a quiet
// spell shows on the next turn of the event loop; lines that keep coming are gathered into at
// most one catch-up a frame, since each costs the window far more than a line does.
class TranscriptView : public QObject {
    Q_OBJECT

public:
    // Two catch-ups lie at least this far apart: a line that comes sooner after one waits for
    // the next.
    static constexpr int FrameMs = 33;

    // The box is given the transcript's text at once. afterUpdate runs each time the box has
    // caught up.
    TranscriptView(chat::Transcript &transcript, TranscriptBox *box,
                   std::function<void()> afterUpdate = {});

    // Brings the box up to date now.
    void updateView();

private:
    void scheduleUpdate();

    chat::Transcript &m_transcript;
    TranscriptBox *m_box;
    std::function<void()> m_afterUpdate;
    QTimer *m_frame = nullptr;
    QElapsedTimer m_sinceUpdate;
};
