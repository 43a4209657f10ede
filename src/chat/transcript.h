#pragma once

#include <QString>

#include <deque>

class QPlainTextEdit;

namespace chat {

// The chat transcript: lines, each followed by CR LF, of which it keeps the last MaxCharacters
// characters after every append, cutting at the front without regard to line ends.
//
// A text box shows it with one block per line. Appends and cuts edit the box in place, at its
// end and at its front, so an append costs the same however full the transcript is.
class Transcript {
public:
    static constexpr qsizetype MaxCharacters = 10000;

    // The initial text must end with CR LF.
    explicit Transcript(const QString &initialText);

    // Keeps this text box in step from now on; it is given the transcript's text at once.
    void attach(QPlainTextEdit *view);

    // Appends one line: the empty text, CR, LF and CR LF are ignored (the whole text compared,
    // before trimming); otherwise the text, trimmed of spaces, and CR LF. False when ignored.
    bool display(const QString &msgtext);

    // The transcript as its CR LF text, and that text's length.
    QString text() const;
    qsizetype size() const { return m_size; }

    // What the text box holds for this transcript: each line, without its CR LF and any other
    // CR or LF inside it, followed by a block break.
    QString shownText() const;

private:
    void cutFront(qsizetype count);

    // Each line without its line end. The first may have lost its front to the cap, and even the
    // CR of its line end, which m_firstEndLength then tells (1 instead of 2).
    std::deque<QString> m_lines;
    qsizetype m_firstEndLength = 2;
    qsizetype m_size = 0;
    QPlainTextEdit *m_view = nullptr;
};

} // namespace chat
