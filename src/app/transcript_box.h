#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <deque>
#include <memory>

class QTextLayout;

// The chat transcript's box: read-only lines of text, each laid out once for the width it is
// shown at, so that a line that comes costs the window its own layout and paint and no more,
// however long the transcript. It reads as a read-only text box does: the mouse selects (a
// double click a word, a triple click a line, Shift extends), Ctrl+C and Ctrl+A copy and select
// all, the context menu offers both, the wheel and the keys scroll, and a screen reader gets its
// text, caret and selection, and hears lines come and go.
//
// Offsets count characters of toPlainText(): each line followed by "\n".
class TranscriptBox : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Room around the text, as a text box leaves it.
    static constexpr int Margin = 4;

    explicit TranscriptBox(QWidget *parent = nullptr);
    ~TranscriptBox() override;

    // The lines, each followed by "\n"; a last line without one is taken as if it had it.
    void setPlainText(const QString &text);
    // Lines at the end, each followed by "\n".
    void appendLines(const QString &lines);
    // The first `lines` lines go; then the front of the new first line, of which the last
    // `keptOfFirst` characters stay (all of them when it is not shorter).
    void removeFront(int lines, qsizetype keptOfFirst);
    void clear();
    // removeFront() and appendLines() in one.
    void replaceLines(int dropped, qsizetype keptOfFirst, const QString &added);

    QString toPlainText() const;
    // The characters from start to end, clamped to the text.
    QString textBetween(qsizetype start, qsizetype end) const;
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    QString lineText(int line) const;
    // The line holding the offset (a line's "\n" is its own).
    int lineOfOffset(qsizetype offset) const;
    qsizetype lineStart(int line) const;
    qsizetype characterCount() const { return m_size; }

    // Whether the view keeps to the last line as lines come: until the player scrolls away from
    // it, and again once back at the end.
    bool followsEnd() const { return m_follows; }
    // To the last line, following it from now on; the caret goes to the end of that line.
    void scrollToEnd();
    // The first line, wholly or partly in view.
    int firstVisibleLine() const;

    qsizetype caretOffset() const { return m_caret; }
    void setCaretOffset(qsizetype offset);
    // The selection runs from its anchor to the caret.
    qsizetype selectionStart() const;
    qsizetype selectionEnd() const;
    void setSelection(qsizetype anchor, qsizetype caret);
    QString selectedText() const;
    bool hasSelection() const { return m_anchor != m_caret; }
    void copy() const;
    void selectAll();

    // In viewport coordinates: the character at a point (the nearest one), and a character's
    // rectangle (an empty one for a line's end).
    qsizetype offsetAt(const QPoint &point) const;
    QRect characterRect(qsizetype offset) const;

    bool isReadOnly() const { return true; }

signals:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Line {
        QString text;
        std::unique_ptr<QTextLayout> layout;
        int height = 0; // whole pixels: its rows are put on whole pixels
        // The first line, cut at its front while out of view, keeps the layout of its longer
        // text, and with it its rows, until it is shown or asked about.
        bool stale = false;
    };

    void layOut(Line &line) const;
    void freshenFront() const;
    void relayOutAll();
    int textWidth() const;
    qint64 firstRow() const { return m_rowStarts.empty() ? 0 : m_rowStarts.front(); }
    qint64 endRow() const;
    int lineOfRow(qint64 row) const;
    // Where a row's top lies in the view when `top` is the view's top row.
    int rowY(qint64 row, qint64 top) const;
    qint64 lastTopRow() const;
    void updateScrollRange();
    void moveViewTo(qint64 top);
    void repaintLines(int first);
    qsizetype boundary(qsizetype offset, bool forward, bool words) const;
    void selectTo(qsizetype offset);
    void setCaretAndAnchor(qsizetype anchor, qsizetype caret);
    void notifyInserted(qsizetype offset, const QString &text);
    void notifyRemoved(qsizetype offset, const QString &text);
    void putSelectionOnClipboard() const;

    std::deque<Line> m_lines;
    // Each line's first row, top pixel and first offset, counted from the first line the box
    // ever held: a cut at the front changes none of the lines that stay.
    std::deque<qint64> m_rowStarts;
    std::deque<qint64> m_yStarts;
    std::deque<qint64> m_offsetStarts;
    qsizetype m_size = 0;

    qint64 m_top = 0; // the view's top row, counted as m_rowStarts counts
    bool m_follows = true;
    bool m_settingScroll = false;
    bool m_holdRange = false;

    qsizetype m_caret = 0;
    qsizetype m_anchor = 0;
    // While the mouse selects: by characters, words or lines, from the unit first pressed.
    enum class Unit { Character, Word, Line } m_unit = Unit::Character;
    qsizetype m_unitStart = 0;
    qsizetype m_unitEnd = 0;
    bool m_selecting = false;
    qint64 m_doubleClickAt = -1;
    QPoint m_doubleClickPoint;
};
