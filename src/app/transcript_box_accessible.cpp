#include "app/transcript_box_accessible.h"

#include "app/transcript_box.h"

#include <QAccessibleWidget>
#include <QScrollBar>

#include <algorithm>

namespace {

// The transcript as a read-only, multi-line text box: the role, states and text a screen reader
// got from one, with offsets counting characters of toPlainText().
class TranscriptBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TranscriptBoxAccessible(TranscriptBox *box)
        : QAccessibleWidget(box, QAccessible::EditableText)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectableText = true;
        state.multiLine = true;
        state.readOnly = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return box()->toPlainText();
        return QAccessibleWidget::text(kind);
    }

    QString text(int startOffset, int endOffset) const override
    {
        return box()->textBetween(startOffset, endOffset);
    }

    int characterCount() const override { return static_cast<int>(box()->characterCount()); }

    // One selection at most, from the anchor to the caret.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !box()->hasSelection())
            return;
        *startOffset = static_cast<int>(box()->selectionStart());
        *endOffset = static_cast<int>(box()->selectionEnd());
    }
    int selectionCount() const override { return box()->hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            box()->setCaretOffset(box()->caretOffset());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            box()->setSelection(startOffset, endOffset);
    }

    int cursorPosition() const override { return static_cast<int>(box()->caretOffset()); }
    void setCursorPosition(int position) override { box()->setCaretOffset(position); }

    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount())
            return {};
        QRect rect = box()->characterRect(offset);
        if (!rect.isNull())
            rect.moveTopLeft(box()->viewport()->mapToGlobal(rect.topLeft()));
        return rect;
    }

    // The character under the point, or -1 off the text's view.
    int offsetAtPoint(const QPoint &point) const override
    {
        const TranscriptBox *shown = box();
        const QPoint inView = shown->viewport()->mapFromGlobal(point);
        if (shown->characterCount() == 0 || !shown->viewport()->rect().contains(inView))
            return -1;
        // The box answers with the nearest place between characters, which lies on either side
        // of the character under the point.
        qsizetype at = shown->offsetAt(inView);
        if (at > 0 && !shown->characterRect(at).contains(inView) &&
            shown->characterRect(at - 1).contains(inView))
            --at;
        return static_cast<int>(at);
    }

    // Brings the start's row into view by the least scrolling, as the player's own scrolling
    // would: a view moved off the end stops following new lines.
    void scrollToSubstring(int startIndex, int) override
    {
        if (startIndex < 0 || startIndex >= characterCount())
            return;
        TranscriptBox *shown = box();
        QScrollBar *bar = shown->verticalScrollBar();
        const int viewHeight = shown->viewport()->height();
        // The bar counts rows; rows of one font are alike, so the first step lands, and a few
        // more cover rows of other heights between.
        for (int step = 0; step < 8; ++step) {
            const QRect rect = shown->characterRect(startIndex);
            if (rect.isNull() || (rect.top() >= 0 && rect.bottom() < viewHeight))
                return;
            const int rowHeight = std::max(1, rect.height());
            const int rows = rect.top() < 0
                                 ? -((rowHeight - 1 - rect.top()) / rowHeight)
                                 : (rect.bottom() + 1 - viewHeight + rowHeight - 1) / rowHeight;
            const int before = bar->value();
            bar->setSliderPosition(before + rows);
            if (bar->value() == before)
                return;
        }
    }

    // Plain text: no attributes anywhere.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    TranscriptBox *box() const { return static_cast<TranscriptBox *>(widget()); }
};

} // namespace

QAccessibleInterface *transcriptBoxAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String("TranscriptBox"))
        return nullptr;
    auto *box = qobject_cast<TranscriptBox *>(object);
    return box ? new TranscriptBoxAccessible(box) : nullptr;
}
