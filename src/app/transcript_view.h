#pragma once

#include <QObject>

#include <functional>

class FrameCoalescer;
class QPlainTextEdit;

namespace chat {
class Transcript;
}

// Keeps a read-only text box in step with the chat transcript, one block per line, catching up
// at most once every two frames: the lines that came are appended, and the box's block limit,
// set to the transcript's line count, takes from its front the lines the cap cut. So an append
// costs the same however full the transcript is, a burst costs the box no more than the lines it
// ends up showing, and the box never holds more than the transcript. A box at its end follows
// the new lines; one the player has scrolled back keeps its place.
class TranscriptView : public QObject {
    Q_OBJECT

public:
    // Two catch-ups lie at least this far apart, two frames of a screen that shows 60 a second:
    // each costs the window a move of its view and a paint, and a line still shows within two
    // frames.
    static constexpr int CatchUpMs = 33;
    // From this many lines on, a catch-up paints the whole view once (see updateView()).
    static constexpr int RepaintOnceFrom = 6;

    // The box is given the transcript's text at once. afterUpdate runs each time the box has
    // caught up.
    TranscriptView(chat::Transcript &transcript, QPlainTextEdit *box,
                   std::function<void()> afterUpdate = {});

    // Brings the box up to date now.
    void updateView();

private:
    // Appends `count` lines, given as one text with "\n" between them.
    void append(const QString &lines, int count);
    void dropFront(int blocks);
    void cutFirst(qsizetype kept);

    chat::Transcript &m_transcript;
    QPlainTextEdit *m_box;
    std::function<void()> m_afterUpdate;
    FrameCoalescer *m_frame;
};
