#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QPlainTextEdit;
class QTimer;

namespace chat {
class Transcript;
}

// Keeps a text box in step with the chat transcript, one block per line. The box catches up on
// a turn of the event loop: the lines that survived the cap are added at its end and the cut ones
// taken from its front, so an append costs the same however full the transcript is, and a burst
// of lines costs the box no more than the lines it ends up showing. When the cut lies wholly
// above what the box shows, only the lines that came are painted; the rest of the view moves up
// as it is. A line after a quiet spell shows on the next turn of the event loop; lines that keep
// coming are gathered into at most one catch-up a frame, since each costs the window far more
// than a line does.
class TranscriptView : public QObject {
    Q_OBJECT

public:
    // Two catch-ups lie at least this far apart: a line that comes sooner after one waits for
    // the next.
    static constexpr int FrameMs = 33;

    // The box is given the transcript's text at once. afterUpdate runs each time the box has
    // caught up (the window puts the caret back); followsEnd tells whether it will bring the
    // box's last line into view there.
    TranscriptView(chat::Transcript &transcript, QPlainTextEdit *box,
                   std::function<void()> afterUpdate = {}, std::function<bool()> followsEnd = {});

    // Brings the box up to date now.
    void updateView();

private:
    void scheduleUpdate();
    struct Realignment {
        bool possible = false; // false: the box's view is put right by its scroll bar instead
        qreal distance = 0;    // how far the box believes its view is below the lines shown
    };
    Realignment realignment(int shownTopLine, int droppedBlocks) const;
    void keepViewInPlace(int shownTopLine, int droppedBlocks);
    void movePixelsBack(qreal distance);

    chat::Transcript &m_transcript;
    QPlainTextEdit *m_box;
    std::function<void()> m_afterUpdate;
    std::function<bool()> m_followsEnd;
    QTimer *m_frame = nullptr;
    QElapsedTimer m_sinceUpdate;
};
