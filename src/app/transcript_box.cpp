/*
 * Shows a growing text whose lines are laid out one by one, so that lines join at the end and
 * leave at the front while the rest keep their layout. The lines' starts, in rows, pixels and
 * characters, are kept beside m_lines and not renumbered when the front goes; the scroll bar and
 * the offsets handed out count from the first line left. After a change to the lines,
 * updateScrollRange() brings the bar into step. The bar's own moves return through
 * scrollContentsBy(), and m_follows decides whether new lines pull the view to the end.
 */
#include "app/transcript_box.h"

#include "app/transcript_box_accessible.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

namespace {

// What a text box lays its text out with: wrapped at word boundaries, or anywhere in a word too
// long for a row; each line's own direction from its first strong character.
QTextOption lineOption(const QString &text)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    return option;
}

} // namespace

TranscriptBox::TranscriptBox(QWidget *parent) : QAbstractScrollArea(parent)
{
    // A function-local static runs its initializer once, so the factory is installed with the
    // first box and not again for later ones.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(transcriptBoxAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);

    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    // The background is filled before paintEvent() runs, which therefore draws text alone and can
    // return at once when there are no lines.
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    QScrollBar *bar = verticalScrollBar();
    // The bar's value counts text rows, not pixels, so a single step is one row. The handler below
    // reads sliderPosition(), because actionTriggered arrives when the position has moved but the
    // value has not yet followed.
    bar->setSingleStep(1);
    // Only the player's own scrolling leaves the end or comes back to it.
    connect(bar, &QAbstractSlider::actionTriggered, this,
            [this, bar] { m_follows = bar->sliderPosition() >= bar->maximum(); });
}

TranscriptBox::~TranscriptBox() = default;

// At least 1, so that a viewport narrower than its two margins still gives the rows a positive
// width.
int TranscriptBox::textWidth() const
{
    return std::max(1, viewport()->width() - 2 * Margin);
}

// Breaks the line into rows, placed from y 0 at the line's own top, and stores their summed
// height. An existing layout is reused with the text and font it was made with, so a caller that
// changed either must reset it first. Empty text still yields one row.
void TranscriptBox::layOut(Line &line) const
{
    if (!line.layout)
        line.layout = std::make_unique<QTextLayout>(line.text, font(), viewport());
    QTextLayout &layout = *line.layout;
    layout.setTextOption(lineOption(line.text));
    // Painting a line again draws the glyphs it was shaped with.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    int y = 0;
    // A row 15.2 pixels high takes 16, so the next one starts at y 16.
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLeadingIncluded(true);
        row.setLineWidth(textWidth());
        row.setPosition(QPointF(0, y));
        // Whole pixels, so that the view moves by whole pixels and a row never shares one.
        y += std::max(1, qCeil(row.height()));
    }
    layout.endLayout();
    line.height = y;
}

// A stale first line has had its text cut while its layout, height and row count are still those
// of the longer text. The new layout is fitted in backwards from the line's end: a line at row 100
// with 3 rows ends at 103, and if 1 row is left it now starts at 102. A view whose top was row 101
// is moved to 102.
void TranscriptBox::freshenFront() const
{
    if (m_lines.empty() || !m_lines.front().stale)
        return;
    // Laid out lazily from const queries too: what changes is how the first line is kept.
    auto *self = const_cast<TranscriptBox *>(this);
    Line &first = self->m_lines.front();
    first.stale = false;
    // Its end stays where it was: the lines after it keep their rows and pixels.
    const qint64 endRowBefore = m_rowStarts.front() + first.layout->lineCount();
    const qint64 endYBefore = m_yStarts.front() + first.height;
    // Read before the reset, since the old row count lives in the old layout.
    const int rowsBefore = first.layout->lineCount();
    first.layout.reset();
    layOut(first);
    self->m_rowStarts.front() = endRowBefore - first.layout->lineCount();
    self->m_yStarts.front() = endYBefore - first.height;
    if (first.layout->lineCount() != rowsBefore || m_top < firstRow()) {
        self->m_top = std::max(m_top, firstRow());
        self->updateScrollRange();
        self->viewport()->update();
    }
}

// Needed when the width or the font changes. Rows and pixels are numbered again from the first
// line's present start; the character offsets stay, as the text is the same.
void TranscriptBox::relayOutAll()
{
    // The line at the top of the view stays there; a box at the end stays at the end.
    const int topLine = lineOfRow(m_top);
    qint64 row = firstRow();
    qint64 y = m_yStarts.empty() ? 0 : m_yStarts.front();
    for (size_t i = 0; i < m_lines.size(); ++i) {
        // The layout keeps the font it was made with, so it is made anew rather than just broken
        // into rows again.
        m_lines[i].layout.reset();
        m_lines[i].stale = false;
        layOut(m_lines[i]);
        m_rowStarts[i] = row;
        m_yStarts[i] = y;
        row += m_lines[i].layout->lineCount();
        y += m_lines[i].height;
    }
    // The view goes to the first row of that line, even if it had started at a later row of it.
    m_top = topLine >= 0 ? m_rowStarts[static_cast<size_t>(topLine)] : firstRow();
    updateScrollRange();
    if (m_follows)
        moveViewTo(lastTopRow());
    viewport()->update();
}

// One past the last row, and equal to firstRow() in an empty box.
qint64 TranscriptBox::endRow() const
{
    if (m_lines.empty())
        return firstRow();
    return m_rowStarts.back() + m_lines.back().layout->lineCount();
}

int TranscriptBox::lineOfRow(qint64 row) const
{
    if (m_lines.empty())
        return -1;
    const auto it = std::upper_bound(m_rowStarts.begin(), m_rowStarts.end(), row);
    return static_cast<int>(std::max<std::ptrdiff_t>(0, it - m_rowStarts.begin() - 1));
}

// The y in the viewport of a row's upper edge if the view started at the row top; negative for
// rows above it. With rows of 16 pixels and top at the first row, the third row is at Margin + 32.
int TranscriptBox::rowY(qint64 row, qint64 top) const
{
    // The first row has the margin above it, as a text box's first line has; a view scrolled
    // down starts at its top row.
    const auto absoluteY = [this](qint64 r) -> qint64 {
        const int line = lineOfRow(r);
        if (line < 0)
            return 0;
        const auto index = static_cast<size_t>(line);
        const int rowInLine = static_cast<int>(r - m_rowStarts[index]);
        const QTextLayout &layout = *m_lines[index].layout;
        // A row past the end is counted to the last line by lineOfRow(), and its place is that
        // line's lower edge.
        if (rowInLine >= layout.lineCount())
            return m_yStarts[index] + m_lines[index].height;
        return m_yStarts[index] + static_cast<qint64>(layout.lineAt(rowInLine).y());
    };
    const int base = top <= firstRow() ? Margin : 0;
    return base + static_cast<int>(absoluteY(row) - absoluteY(top));
}

// Adds up row heights from the end backwards until the next one would not fit. In a view 50 pixels
// high with rows of 16, three rows take 48, so the answer is endRow() - 3. If the rows run out
// first, it is firstRow() and there is nothing to scroll.
qint64 TranscriptBox::lastTopRow() const
{
    // The top row that shows the last row whole at the bottom of the view.
    const int height = viewport()->height();
    qint64 top = endRow();
    int used = 0;
    for (int line = lineCount() - 1; line >= 0; --line) {
        const auto index = static_cast<size_t>(line);
        const QTextLayout &layout = *m_lines[index].layout;
        for (int r = layout.lineCount() - 1; r >= 0; --r) {
            // Taken from the distance to the next row, or to the line's end for its last row, so
            // that it includes the rounding up that layOut() did.
            const int rowHeight =
                (r + 1 < layout.lineCount() ? static_cast<int>(layout.lineAt(r + 1).y())
                                            : m_lines[index].height) -
                static_cast<int>(layout.lineAt(r).y());
            if (used + rowHeight > height)
                return std::max(top, firstRow());
            used += rowHeight;
            top = m_rowStarts[index] + r;
        }
    }
    return firstRow();
}

// Brings m_top into range and the bar into step with it. Bar value 0 stands for firstRow(): with
// first row 500, last top row 520 and m_top 510, the maximum is 20 and the value 10. If one row
// goes in front and one comes at the end, the maximum is still 20.
void TranscriptBox::updateScrollRange()
{
    if (m_holdRange) // put right once the whole change is made
        return;
    QScrollBar *bar = verticalScrollBar();
    const qint64 last = lastTopRow();
    m_top = std::clamp(m_top, firstRow(), std::max(firstRow(), last));
    // Each change of the bar's range lays the box's parts out again: only what changed is set,
    // and a line that came as one went usually changes nothing.
    const int maximum = static_cast<int>(last - firstRow());
    // The rows from the last top row to the end, which is what one full view holds.
    const int page = std::max(1, static_cast<int>(endRow() - last));
    const int value = static_cast<int>(m_top - firstRow());
    // Setting the range or value can call scrollContentsBy(), which must not take these steps for
    // a scroll while the bar is half updated.
    m_settingScroll = true;
    if (bar->maximum() != maximum || bar->minimum() != 0)
        bar->setRange(0, maximum);
    if (bar->pageStep() != page)
        bar->setPageStep(page);
    if (bar->value() != value)
        bar->setValue(value);
    m_settingScroll = false;
}

void TranscriptBox::replaceLines(int dropped, qsizetype keptOfFirst, const QString &added)
{
    // The bar is told once, after both ends have changed.
    m_holdRange = true;
    // removeFront() and the freshenFront() it may call both end in updateScrollRange(), which does
    // nothing while the range is held. One of the branches below makes up for it.
    removeFront(dropped, keptOfFirst);
    m_holdRange = false;
    if (added.isEmpty())
        updateScrollRange();
    else
        appendLines(added);
}

// Takes an absolute row and brings it into range. It also updates the bar when the top stays,
// since lines may have been added or removed meanwhile.
void TranscriptBox::moveViewTo(qint64 top)
{
    if (lineOfRow(top) <= 1 && !m_lines.empty() && m_lines.front().stale) {
        // The first line comes into view: laid out anew, it is painted whole.
        freshenFront();
        // Limited again after the new layout, which may have moved both the first row and the last
        // top row.
        m_top = std::clamp(top, firstRow(), std::max(firstRow(), lastTopRow()));
        updateScrollRange();
        viewport()->update();
        return;
    }
    top = std::clamp(top, firstRow(), std::max(firstRow(), lastTopRow()));
    if (top == m_top) {
        updateScrollRange();
        return;
    }
    // The margin is part of the distance: from the first row to the second, with a row of 16
    // pixels, dy is -16 - Margin, as the margin leaves the view as well.
    const int dy = rowY(m_top, top) - rowY(m_top, m_top); // how far the old top moves
    m_top = top;
    updateScrollRange();
    // The rows that stay are moved as they are; the rest is painted.
    if (std::abs(dy) < viewport()->height())
        viewport()->scroll(0, dy);
    else
        viewport()->update();
}

// The distances passed in are in bar units, that is rows, so they are ignored and the pixels
// worked out from the old and new top rows.
void TranscriptBox::scrollContentsBy(int, int)
{
    if (m_settingScroll)
        return;
    // The bar counts from the first line left, m_top from the start of the numbering.
    qint64 top = firstRow() + verticalScrollBar()->value();
    if (top == m_top)
        return;
    // moveViewTo() lays the cut line out before it is painted.
    if (lineOfRow(top) <= 1 && m_lines.front().stale) {
        moveViewTo(top);
        return;
    }
    const int dy = rowY(m_top, top) - rowY(m_top, m_top);
    m_top = top;
    if (std::abs(dy) < viewport()->height())
        viewport()->scroll(0, dy);
    else
        viewport()->update();
}

// Asks for painting from the given line to the bottom of the view and leaves what is above alone.
// A start above the view is cut to 0, and one below it asks for nothing.
void TranscriptBox::repaintLines(int first)
{
    if (first < 0 || first >= lineCount())
        return;
    // From the last row before, whose descenders may reach into the first new line and its
    // accents into them.
    const auto index = static_cast<size_t>(first);
    const qint64 row = first > 0 ? m_rowStarts[index] - 1 : m_rowStarts[index];
    const int top = rowY(row, m_top);
    if (top < viewport()->height())
        viewport()->update(0, std::max(0, top), viewport()->width(),
                           viewport()->height() - std::max(0, top));
}

// The closing newline is added so that the text reported by notifyInserted() holds the character
// that m_size counts for the last line. scrollToEnd() also turns following back on, which clear()
// leaves as it was.
void TranscriptBox::setPlainText(const QString &text)
{
    clear();
    appendLines(text.endsWith(u'\n') || text.isEmpty() ? text : text + u'\n');
    scrollToEnd();
    viewport()->update();
}

// Adds one line for each newline-ended piece; a last piece without a newline is a whole line too.
// "ab\ncd\n" adds two lines and 6 characters, and "\n" alone adds one empty line.
void TranscriptBox::appendLines(const QString &lines)
{
    if (lines.isEmpty())
        return;
    const qsizetype insertedAt = m_size;
    const int firstNew = lineCount();
    qsizetype from = 0;
    while (from < lines.size()) {
        qsizetype end = lines.indexOf(u'\n', from);
        if (end < 0)
            end = lines.size();
        Line line;
        line.text = lines.mid(from, end - from);
        layOut(line);
        // The three starts are worked out before the line is pushed, as they come from the line
        // that is last until then.
        const qint64 row = endRow();
        const qint64 y = m_lines.empty() ? (m_yStarts.empty() ? 0 : m_yStarts.front())
                                         : m_yStarts.back() + m_lines.back().height;
        // The 1 is the newline: after a line at offset 40 with 5 characters, the next starts at
        // 46.
        const qint64 offset = m_lines.empty()
                                  ? (m_offsetStarts.empty() ? 0 : m_offsetStarts.front())
                                  : m_offsetStarts.back() + m_lines.back().text.size() + 1;
        if (m_lines.empty()) {
            m_rowStarts.clear();
            m_yStarts.clear();
            m_offsetStarts.clear();
        }
        // Counted before the move below, which takes the text out of line.
        m_size += line.text.size() + 1;
        m_lines.push_back(std::move(line));
        m_rowStarts.push_back(row);
        m_yStarts.push_back(y);
        m_offsetStarts.push_back(offset);
        from = end + 1;
    }
    // Sent once the lines are in place, so that a screen reader that asks for the text in reply
    // finds it.
    notifyInserted(insertedAt, lines.left(m_size - insertedAt));

    if (m_follows) {
        // The rows already in view move up; only the new ones are painted, from the top of the
        // first of them.
        moveViewTo(lastTopRow());
        repaintLines(firstNew);
        // The caret goes to the end of the last line's text, before its newline. A selection is
        // kept, since moving both ends would drop it.
        if (!hasSelection())
            setCaretAndAnchor(m_size - 1, m_size - 1);
    } else {
        // The top row stays put; the bar just gets a longer range.
        updateScrollRange();
        repaintLines(firstNew);
    }
}

// Drops whole lines, then cuts the line that is now first to its last keptOfFirst characters. With
// "hello world" and 5 kept, cut is 6 and "world" is left. The lines behind keep their starts, as
// those numbers are absolute.
void TranscriptBox::removeFront(int lines, qsizetype keptOfFirst)
{
    lines = std::min(lines, lineCount());
    if (lines <= 0 && (m_lines.empty() || keptOfFirst >= m_lines.front().text.size()))
        return;
    // An index from before the drop: below, the line now first had the index lines, so topLine ==
    // lines means that it is the one at the top of the view.
    const int topLine = lineOfRow(m_top);
    QString removed;
    for (int i = 0; i < lines; ++i) {
        removed += m_lines.front().text + u'\n';
        m_size -= m_lines.front().text.size() + 1;
        m_lines.pop_front();
        m_rowStarts.pop_front();
        m_yStarts.pop_front();
        m_offsetStarts.pop_front();
    }
    bool firstChanged = false;
    if (!m_lines.empty() && keptOfFirst < m_lines.front().text.size()) {
        Line &first = m_lines.front();
        const qsizetype cut = first.text.size() - std::max<qsizetype>(0, keptOfFirst);
        removed += first.text.left(cut);
        first.text.remove(0, cut);
        m_size -= cut;
        // The line now starts later in the numbering, so its end, and the next line's start, stay
        // right.
        m_offsetStarts.front() += cut;
        // Out of view it is laid out again only once it is needed: a line a catch-up costs
        // nothing of its layout.
        first.stale = true;
        if (topLine <= lines) {
            freshenFront();
            firstChanged = true;
        }
    }
    const qsizetype count = removed.size();
    // The caret and the anchor stay with their characters: after 6 go, a caret at 10 is at 4, and
    // an anchor at 3, whose character went, is at 0.
    m_caret = std::max<qsizetype>(0, m_caret - count);
    m_anchor = std::max<qsizetype>(0, m_anchor - count);
    notifyRemoved(0, removed);

    // Lines that went from above the view change nothing in it; a view whose top went, or
    // whose top line was cut and laid out anew, is painted whole.
    if (topLine < lines || (firstChanged && topLine == lines)) {
        // The old top row may no longer exist, so the view starts at the first row left.
        m_top = firstRow();
        viewport()->update();
    }
    updateScrollRange();
}

void TranscriptBox::clear()
{
    // Taken before the lines go, because the removal is reported with its text.
    const QString removed = toPlainText();
    m_lines.clear();
    m_rowStarts.clear();
    m_yStarts.clear();
    m_offsetStarts.clear();
    m_size = 0;
    m_top = 0;
    m_caret = m_anchor = 0;
    if (!removed.isEmpty())
        notifyRemoved(0, removed);
    updateScrollRange();
    viewport()->update();
}

// Each line is given its newline, the last one too, so the length equals m_size.
QString TranscriptBox::toPlainText() const
{
    QString text;
    text.reserve(m_size);
    for (const Line &line : m_lines)
        text += line.text + u'\n';
    return text;
}

// An index out of range gives an empty string, so callers need not check it.
QString TranscriptBox::lineText(int line) const
{
    return line >= 0 && line < lineCount() ? m_lines[static_cast<size_t>(line)].text : QString();
}

// The offset as callers count it, from the first line left: with the first start at 120, a line at
// 150 starts at 30. An index out of range gives m_size.
qsizetype TranscriptBox::lineStart(int line) const
{
    if (line < 0 || line >= lineCount())
        return m_size;
    return static_cast<qsizetype>(m_offsetStarts[static_cast<size_t>(line)] -
                                  m_offsetStarts.front());
}

int TranscriptBox::lineOfOffset(qsizetype offset) const
{
    if (m_lines.empty())
        return -1;
    const qint64 absolute = m_offsetStarts.front() + std::clamp<qsizetype>(offset, 0, m_size - 1);
    const auto it = std::upper_bound(m_offsetStarts.begin(), m_offsetStarts.end(), absolute);
    return static_cast<int>(it - m_offsetStarts.begin() - 1);
}

// Unlike the following in appendLines(), this drops a selection.
void TranscriptBox::scrollToEnd()
{
    m_follows = true;
    moveViewTo(lastTopRow());
    if (!m_lines.empty())
        setCaretAndAnchor(m_size - 1, m_size - 1);
}

int TranscriptBox::firstVisibleLine() const
{
    return lineOfRow(m_top);
}

void TranscriptBox::setCaretOffset(qsizetype offset)
{
    offset = std::clamp<qsizetype>(offset, 0, m_size);
    setCaretAndAnchor(offset, offset);
}

qsizetype TranscriptBox::selectionStart() const
{
    return std::min(m_anchor, m_caret);
}

qsizetype TranscriptBox::selectionEnd() const
{
    return std::max(m_anchor, m_caret);
}

// The anchor may lie after the caret, as when selecting backwards; selectionStart() and
// selectionEnd() put them in order.
void TranscriptBox::setSelection(qsizetype anchor, qsizetype caret)
{
    setCaretAndAnchor(std::clamp<qsizetype>(anchor, 0, m_size),
                      std::clamp<qsizetype>(caret, 0, m_size));
}

// Stores both ends as given, so callers must keep them within 0 and m_size. Nothing is painted or
// announced if neither moves.
void TranscriptBox::setCaretAndAnchor(qsizetype anchor, qsizetype caret)
{
    if (anchor == m_anchor && caret == m_caret)
        return;
    const bool hadSelection = hasSelection();
    m_anchor = anchor;
    m_caret = caret;
    // A selection that has just ended counts too, or its highlight would stay on the screen.
    if (hadSelection || hasSelection()) {
        viewport()->update();
        emit selectionChanged();
        if (QAccessible::isActive()) {
            QAccessibleTextSelectionEvent event(this, static_cast<int>(selectionStart()),
                                                static_cast<int>(selectionEnd()));
            event.setCursorPosition(static_cast<int>(m_caret));
            QAccessible::updateAccessibility(&event);
        }
    } else if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(this, static_cast<int>(m_caret));
        QAccessible::updateAccessibility(&event);
    }
}

// The text from start up to but not including end, newlines included. With lines "ab" and "cd", 1
// to 4 takes "b" and the newline from the first line and "c" from the second. If start is not
// below end, the loop does not run.
QString TranscriptBox::textBetween(qsizetype start, qsizetype end) const
{
    start = std::clamp<qsizetype>(start, 0, m_size);
    end = std::clamp<qsizetype>(end, 0, m_size);
    QString text;
    for (int line = start < end ? lineOfOffset(start) : lineCount(); line < lineCount(); ++line) {
        const qsizetype lineFrom = lineStart(line);
        if (lineFrom >= end)
            break;
        const QString whole = lineText(line) + u'\n';
        const qsizetype from = std::max(start, lineFrom) - lineFrom;
        const qsizetype to = std::min(end, lineFrom + whole.size()) - lineFrom;
        text += whole.mid(from, to - from);
    }
    return text;
}

QString TranscriptBox::selectedText() const
{
    return textBetween(selectionStart(), selectionEnd());
}

// Without a selection the clipboard keeps what it has.
void TranscriptBox::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void TranscriptBox::selectAll()
{
    setCaretAndAnchor(0, m_size);
    putSelectionOnClipboard();
}

// The second clipboard, which X11 has for pasting with the middle button; elsewhere
// supportsSelection() is false.
void TranscriptBox::putSelectionOnClipboard() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

// The offset nearest to a point in the viewport. A point below the last line is placed in that
// line's last row.
qsizetype TranscriptBox::offsetAt(const QPoint &point) const
{
    if (m_lines.empty())
        return 0;
    // Done before the top line is looked up, since the new layout may move m_top.
    if (lineOfRow(m_top) <= 1)
        freshenFront();
    // Above the view (the mouse dragged up out of it), the line just above it.
    int line = lineOfRow(m_top);
    if (point.y() < 0 && line > 0)
        --line;
    // Can be negative, as the top line may begin some rows above the view. The loop then walks
    // down to the line that holds the point.
    int y = rowY(m_rowStarts[static_cast<size_t>(line)], m_top);
    for (; line + 1 < lineCount(); ++line) {
        if (point.y() < y + m_lines[static_cast<size_t>(line)].height)
            break;
        y += m_lines[static_cast<size_t>(line)].height;
    }
    const auto index = static_cast<size_t>(line);
    const QTextLayout &layout = *m_lines[index].layout;
    const qreal inside = point.y() - y;
    int r = 0;
    // Stops at the last row whose upper edge is not below the point; a point above the line stays
    // in row 0.
    while (r + 1 < layout.lineCount() && layout.lineAt(r + 1).y() <= inside)
        ++r;
    const QTextLine row = layout.lineAt(r);
    const int column = row.xToCursor(point.x() - Margin);
    return lineStart(line) + column;
}

// The place of one character in the viewport, or an empty rectangle if the box has no lines. The
// newline, having no next position in its line, gets at most one pixel of width.
QRect TranscriptBox::characterRect(qsizetype offset) const
{
    const int line = lineOfOffset(offset);
    if (line < 0)
        return {};
    if (line == 0)
        freshenFront();
    const auto index = static_cast<size_t>(line);
    const QTextLayout &layout = *m_lines[index].layout;
    const int column = static_cast<int>(offset - lineStart(line));
    const QTextLine row = layout.lineForTextPosition(
        std::min<int>(column, static_cast<int>(m_lines[index].text.size())));
    if (!row.isValid())
        return {};
    const int top = rowY(m_rowStarts[index], m_top) + static_cast<int>(row.y());
    const qreal x = row.cursorToX(column);
    const qreal next = column < m_lines[index].text.size() ? row.cursorToX(column + 1) : x;
    // In right-to-left text the next position lies to the left, hence min and max. QRect takes
    // inclusive corners, hence the - 1: x 10.4 and next 17.2 cover Margin + 10 to Margin + 17.
    return QRect(QPoint(Margin + qFloor(std::min(x, next)), top),
                 QPoint(Margin + qCeil(std::max(x, next)) - 1, top + qCeil(row.height()) - 1));
}

void TranscriptBox::paintEvent(QPaintEvent *event)
{
    if (m_lines.empty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const QRect clip = event->rect();
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextLayout::FormatRange selected;
    selected.format.setBackground(palette().brush(group, QPalette::Highlight));
    selected.format.setForeground(palette().brush(group, QPalette::HighlightedText));

    // Before the line and y are worked out, because the new layout may move m_top.
    if (lineOfRow(m_top) <= 1)
        freshenFront();
    // Accents above a line and descenders below it may reach into its neighbours' rows, as far
    // as half a row: a line that near the part painted is drawn too, clipped to it. From the
    // line above the view to the one below.
    const int reach = std::max(1, fontMetrics().height() / 2);
    int line = lineOfRow(m_top);
    int y = rowY(m_rowStarts[static_cast<size_t>(line)], m_top);
    if (line > 0) {
        --line;
        y -= m_lines[static_cast<size_t>(line)].height;
    }
    for (; line < lineCount(); ++line) {
        const Line &shown = m_lines[static_cast<size_t>(line)];
        if (y - reach > clip.bottom())
            break;
        if (y + shown.height + reach > clip.top()) {
            QList<QTextLayout::FormatRange> selections;
            const qsizetype from = lineStart(line);
            // Counts the newline, so a selection of just the newline still touches this line.
            const qsizetype to = from + shown.text.size() + 1;
            if (hasSelection() && selectionStart() < to && selectionEnd() > from) {
                // The selection is cut to this line and counted from its start: for a line from 20
                // to 26 and a selection from 23 to 40, start is 3 and length 3.
                selected.start = static_cast<int>(std::max(selectionStart(), from) - from);
                selected.length =
                    static_cast<int>(std::min(selectionEnd(), to) - from) - selected.start;
                selections.append(selected);
            }
            shown.layout->draw(&painter, QPointF(Margin, y), selections, clip);
        }
        y += shown.height;
    }
}

void TranscriptBox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The last line's row still has the width it was laid out with. A change of height alone
    // leaves it equal, which spares laying out the whole text again.
    if (!m_lines.empty() && m_lines.back().layout->lineAt(0).width() != textWidth())
        relayOutAll();
    else {
        updateScrollRange();
        if (m_follows)
            moveViewTo(lastTopRow());
    }
}

// The start or end of the word or line around an offset, within that line. In "hello world",
// offset 7 gives 6 backwards and 11 forwards. An offset already at the wanted end of a word stays.
// Without words, the forward end is before the newline.
qsizetype TranscriptBox::boundary(qsizetype offset, bool forward, bool words) const
{
    const int line = lineOfOffset(offset);
    if (line < 0)
        return 0;
    const qsizetype start = lineStart(line);
    const QString &text = m_lines[static_cast<size_t>(line)].text;
    if (!words)
        return forward ? start + text.size() : start;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(std::clamp<qsizetype>(offset - start, 0, text.size()));
    if (forward) {
        if (!finder.isAtBoundary() || !(finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem))
            finder.toNextBoundary();
    } else if (!finder.isAtBoundary() ||
               !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
        finder.toPreviousBoundary();
    }
    // The finder's position is -1 once it has run out of boundaries, and then the line's own end
    // or start is used.
    const qsizetype at = finder.position() < 0 ? (forward ? text.size() : 0) : finder.position();
    return start + at;
}

// By word or line, the unit first clicked stays selected whichever way the mouse goes. With
// "world" of "hello world" clicked (6 to 11), dragging back to 2 puts the anchor at 11 and the
// caret at 0.
void TranscriptBox::selectTo(qsizetype offset)
{
    switch (m_unit) {
    case Unit::Character:
        setCaretAndAnchor(m_anchor, offset);
        break;
    case Unit::Word:
    case Unit::Line: {
        const bool words = m_unit == Unit::Word;
        if (offset < m_unitStart)
            setCaretAndAnchor(m_unitEnd, boundary(offset, false, words));
        else
            setCaretAndAnchor(m_unitStart,
                              std::max(m_unitEnd, boundary(offset, true, words) + (words ? 0 : 1)));
        break;
    }
    }
}

void TranscriptBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const qsizetype at = offsetAt(event->position().toPoint());
    // Qt sends the third click as an ordinary press, so it is known by its closeness in time and
    // place to the last double click.
    const bool tripleClick = m_doubleClickAt >= 0 &&
                             QDateTime::currentMSecsSinceEpoch() - m_doubleClickAt <
                                 QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                             (event->position().toPoint() - m_doubleClickPoint).manhattanLength() <
                                 QGuiApplication::styleHints()->startDragDistance();
    // Used up by this press, so a fourth quick click counts as a single one.
    m_doubleClickAt = -1;
    m_selecting = true;
    if (tripleClick) {
        m_unit = Unit::Line;
        m_unitStart = boundary(at, false, false);
        // The limit matters in an empty box, where boundary() gives 0 and the added newline would
        // pass the end.
        m_unitEnd = std::min(m_size, boundary(at, true, false) + 1);
        setCaretAndAnchor(m_unitStart, m_unitEnd);
    } else if (event->modifiers() & Qt::ShiftModifier) {
        m_unit = Unit::Character;
        // The anchor stays, so Shift with a click extends the selection from where it began.
        setCaretAndAnchor(m_anchor, at);
    } else {
        m_unit = Unit::Character;
        setCaretAndAnchor(at, at);
    }
}

void TranscriptBox::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    // Beyond the view, the view moves a row towards the mouse.
    QScrollBar *bar = verticalScrollBar();
    // Done through the bar's action, so that its handler updates m_follows, and before offsetAt(),
    // which then reads the moved view.
    if (point.y() < 0)
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() >= viewport()->height())
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    selectTo(offsetAt(point));
}

void TranscriptBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_selecting = false;
    // Once at the end of the drag, rather than at each move of the mouse.
    putSelectionOnClipboard();
}

void TranscriptBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qsizetype at = offsetAt(event->position().toPoint());
    m_unit = Unit::Word;
    m_unitStart = boundary(at, false, true);
    m_unitEnd = boundary(at, true, true);
    // A drag that goes on from the double click extends the selection word by word in selectTo().
    m_selecting = true;
    m_doubleClickAt = QDateTime::currentMSecsSinceEpoch();
    m_doubleClickPoint = event->position().toPoint();
    setCaretAndAnchor(m_unitStart, m_unitEnd);
}

// The scrolling keys go through the bar's actions, whose handler sets m_follows: End makes the box
// follow new lines again, and Home stops that if there is anything to scroll.
void TranscriptBox::keyPressEvent(QKeyEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event->key() == Qt::Key_Space &&
               (event->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier) {
        bar->triggerAction(event->modifiers() & Qt::ShiftModifier
                               ? QAbstractSlider::SliderPageStepSub
                               : QAbstractSlider::SliderPageStepAdd);
    } else if (event->key() == Qt::Key_Home && event->modifiers() == Qt::NoModifier) {
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event->key() == Qt::Key_End && event->modifiers() == Qt::NoModifier) {
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    } else {
        // Keys not handled here go to the base class, which decides whether to accept them.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TranscriptBox::contextMenuEvent(QContextMenuEvent *event)
{
    // A text box's own menu, in its own words, so that translations of Qt reach it too.
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu must delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copyAction = menu->addAction(
        QCoreApplication::translate("QWidgetTextControl", "&Copy"), this, &TranscriptBox::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    // Set as the menu opens, from the selection at that moment.
    copyAction->setEnabled(hasSelection());
    menu->addSeparator();
    QAction *allAction =
        menu->addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"), this,
                        &TranscriptBox::selectAll);
    allAction->setShortcut(QKeySequence::SelectAll);
    allAction->setEnabled(m_size > 0);
    menu->popup(event->globalPos());
}

void TranscriptBox::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // The layouts were made with the old font, so row heights and breaks may no longer fit.
    if (event->type() == QEvent::FontChange)
        relayOutAll();
}

void TranscriptBox::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (hasSelection())
        viewport()->update(); // the selection in the colours of the active box
}

void TranscriptBox::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (hasSelection())
        viewport()->update();
}

// Builds no event unless an accessibility client is listening. Offsets become int, the type these
// events take.
void TranscriptBox::notifyInserted(qsizetype offset, const QString &text)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextInsertEvent event(this, static_cast<int>(offset), text);
    QAccessible::updateAccessibility(&event);
}

// Called after the text has gone, so the event has to carry the removed text itself.
void TranscriptBox::notifyRemoved(qsizetype offset, const QString &text)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextRemoveEvent event(this, static_cast<int>(offset), text);
    QAccessible::updateAccessibility(&event);
}
