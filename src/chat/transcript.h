#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>

namespace chat {

// The text with each C0 control character but TAB shown as its Unicode control picture (U+2400
// plus its code), one character for one, so that a NUL or an escape from the network neither cuts
// what a screen reader reads nor breaks a line.
QString visibleText(const QString &text);

// The chat transcript: lines, each followed by CR LF, of which it keeps the last MaxCharacters
// characters after every append, cutting at the front without regard to line ends.
//
// A view shows it with one block per line and catches up when it likes: the transcript keeps a
// journal of what the view lacks (lines gone from its front, whether the first one it still shows
// lost characters, lines not given yet), so catching up costs the lines the view ends up showing,
// however many came and went in between.
class Transcript : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype MaxCharacters = 10000;

    // The initial text must end with CR LF.
    explicit Transcript(const QString &initialText, QObject *parent = nullptr);

    // Appends one line: the empty text, CR, LF and CR LF are ignored (the whole text compared,
    // before trimming); otherwise the text without its formatting codes, trimmed of spaces, as
    // visibleText() shows it, and CR LF. False when ignored.
    bool display(const QString &msgtext);

    // The transcript as its CR LF text, and that text's length.
    QString text() const;
    qsizetype size() const { return m_size; }

    // What a view holds for this transcript: each line, without its CR LF and any other
    // character inside it that a text box takes for a block break (CR, LF, U+2029, U+FDD0,
    // U+FDD1), followed by a block break ("\n").
    QString shownText() const;

    // What a view must do to catch up, since the last takeViewChanges() or resetView().
    struct ViewChanges {
        bool clearAll = false;     // every line the view shows is gone
        int droppedLines = 0;      // whole lines gone from the view's front
        bool frontCut = false;     // lines or characters went from the view's front
        qsizetype keptOfFirst = 0; // then: the shown length that remains of the first line
        QString added;             // shown lines to append, each followed by "\n"
        bool isEmpty() const
        {
            return !clearAll && droppedLines == 0 && !frontCut && added.isEmpty();
        }
    };
    ViewChanges takeViewChanges();

    // A view that has just been given shownText() lacks nothing.
    void resetView();

signals:
    // The first change a view lacks since it last caught up.
    void viewOutOfDate();

private:
    void cutFront(qsizetype count);
    void noteChange();

    // Each line without its line end. The first may have lost its front to the cap, and even the
    // CR of its line end, which m_firstEndLength then tells (1 instead of 2).
    std::deque<QString> m_lines;
    qsizetype m_firstEndLength = 2;
    qsizetype m_size = 0;

    // What the view lacks: lines gone from its front, whether its first block lost characters,
    // and lines at the end of m_lines that it has not been given yet.
    int m_viewDropped = 0;
    bool m_viewFirstCut = false;
    qsizetype m_unshown = 0;
    bool m_viewUpToDate = true;
};

} // namespace chat
