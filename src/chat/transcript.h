#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <functional>

class QPlainTextEdit;

namespace chat {

// The chat transcript: lines, each followed by CR LF, of which it keeps the last MaxCharacters
// characters after every append, cutting at the front without regard to line ends.
//
// A text box shows it with one block per line. The box catches up once per turn of the event
// loop, before anything is painted: the lines that survived the cap are added at its end and
// the cut ones taken from its front, so an append costs the same however full the transcript is,
// and a burst of lines costs the box no more than the lines it ends up showing.
class Transcript : public QObject {
public:
    static constexpr qsizetype MaxCharacters = 10000;

    // The initial text must end with CR LF.
    explicit Transcript(const QString &initialText);

    // Keeps this text box in step from now on; it is given the transcript's text at once.
    // afterUpdate runs each time the box has caught up (the window puts the caret back).
    void attach(QPlainTextEdit *view, std::function<void()> afterUpdate = {});

    // Brings the text box up to date now.
    void updateView();

    // Appends one line: the empty text, CR, LF and CR LF are ignored (the whole text compared,
    // before trimming); otherwise the text, trimmed of spaces, and CR LF. False when ignored.
    bool display(const QString &msgtext);

    // The transcript as its CR LF text, and that text's length.
    QString text() const;
    qsizetype size() const { return m_size; }

    // What the text box holds for this transcript: each line, without its CR LF and any other
    // character inside it that the box takes for a block break (CR, LF, U+2029, U+FDD0,
    // U+FDD1), followed by a block break.
    QString shownText() const;

private:
    void cutFront(qsizetype count);
    void scheduleUpdate();

    // Each line without its line end. The first may have lost its front to the cap, and even the
    // CR of its line end, which m_firstEndLength then tells (1 instead of 2).
    std::deque<QString> m_lines;
    qsizetype m_firstEndLength = 2;
    qsizetype m_size = 0;
    QPlainTextEdit *m_view = nullptr;
    std::function<void()> m_afterUpdate;

    // What the box lacks: lines gone from its front, whether its first block lost characters,
    // and lines at the end of m_lines that it has not been given yet.
    int m_viewDropped = 0;
    bool m_viewFirstCut = false;
    qsizetype m_unshown = 0;
    bool m_updateScheduled = false;
};

} // namespace chat
