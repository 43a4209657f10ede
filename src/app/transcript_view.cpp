#include "app/transcript_view.h"

#include "chat/transcript.h"
#include "common/frame_coalescer.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

bool atEnd(const QPlainTextEdit *box)
{
    const QScrollBar *bar = box->verticalScrollBar();
    return bar->value() >= bar->maximum();
}

bool caretAtEnd(const QPlainTextEdit *box)
{
    const QTextCursor caret = box->textCursor();
    return !caret.hasSelection() && caret.atEnd();
}

} // namespace

TranscriptView::TranscriptView(chat::Transcript &transcript, QPlainTextEdit *box,
                               std::function<void()> afterUpdate)
    : QObject(box), m_transcript(transcript), m_box(box), m_afterUpdate(std::move(afterUpdate)),
      m_frame(new FrameCoalescer([this] { updateView(); }, this, CatchUpMs))
{
    m_box->setUndoRedoEnabled(false);
    m_box->setPlainText(m_transcript.shownText().chopped(1));
    m_box->setMaximumBlockCount(m_box->blockCount());
    // A caret at the end moves on with the lines appended there.
    m_box->moveCursor(QTextCursor::End);
    m_transcript.resetView();
    connect(&m_transcript, &chat::Transcript::viewOutOfDate, m_frame, &FrameCoalescer::request);
}

void TranscriptView::updateView()
{
    m_frame->cancel();
    const chat::Transcript::ViewChanges changes = m_transcript.takeViewChanges();
    if (changes.isEmpty())
        return;
    QStringList added = changes.added.split(u'\n');
    added.removeLast(); // each line is followed by "\n"

    // Several lines at the end of a box that follows it go in at once and the view is painted
    // once: given one at a time, each line would move the view and be laid out again with the
    // one before it, those that the next ones push out of view too.
    QWidget *viewport = m_box->viewport();
    const bool repaintOnce = added.size() >= RepaintOnceFrom && m_box->isVisible() && atEnd(m_box);
    if (repaintOnce)
        viewport->setUpdatesEnabled(false);

    if (changes.clearAll) {
        const bool follows = atEnd(m_box);
        const bool caretFollows = caretAtEnd(m_box);
        m_box->setMaximumBlockCount(0);
        m_box->setPlainText(added.join(u'\n'));
        m_box->setMaximumBlockCount(m_box->blockCount());
        if (caretFollows)
            m_box->moveCursor(QTextCursor::End);
        if (follows)
            m_box->verticalScrollBar()->setValue(m_box->verticalScrollBar()->maximum());
    } else {
        const int blocks =
            m_box->blockCount() - changes.droppedLines + static_cast<int>(added.size());
        // Lines appended under the limit push out as many at the front; lines gone beyond those
        // that came go first.
        if (changes.droppedLines > added.size())
            dropFront(changes.droppedLines - static_cast<int>(added.size()));
        m_box->setMaximumBlockCount(blocks);
        if (repaintOnce) {
            append(added.join(u'\n'), static_cast<int>(added.size()));
        } else {
            for (const QString &line : std::as_const(added))
                append(line, 1);
        }
        if (changes.frontCut)
            cutFirst(changes.keptOfFirst);
    }

    if (repaintOnce)
        viewport->setUpdatesEnabled(true);
    if (m_afterUpdate)
        m_afterUpdate();
}

void TranscriptView::append(const QString &lines, int count)
{
    QTextDocument *document = m_box->document();
    if (!document->isEmpty()) {
        m_box->appendPlainText(lines);
    } else {
        // The box's one line is empty, and appending would fill it instead of adding a block.
        QTextCursor end(document);
        end.beginEditBlock();
        end.movePosition(QTextCursor::End);
        end.insertText(u'\n' + lines);
        end.endEditBlock();
    }
    // Each line keeps its shaped glyphs, so that painting it again, as the view moves, does not
    // shape it again.
    QTextBlock block = document->lastBlock();
    for (int i = 0; i < count && block.isValid(); ++i, block = block.previous())
        block.layout()->setCacheEnabled(true);
}

void TranscriptView::dropFront(int blocks)
{
    QTextDocument *document = m_box->document();
    QScrollBar *bar = m_box->verticalScrollBar();
    const bool follows = atEnd(m_box);
    // The box counts its view by block: put back on the same lines after the front goes.
    const QTextBlock top = document->findBlockByLineNumber(bar->value());
    const int topBlock = top.blockNumber() - blocks;
    const int rowInTop = bar->value() - top.firstLineNumber();

    // In an edit block: a cursor moved outside one lays out the line it lands on.
    QTextCursor front(document);
    front.beginEditBlock();
    front.setPosition(document->findBlockByNumber(blocks).position(), QTextCursor::KeepAnchor);
    front.removeSelectedText();
    front.endEditBlock();

    if (follows)
        bar->setValue(bar->maximum());
    else
        bar->setValue(
            topBlock < 0 ? 0 : document->findBlockByNumber(topBlock).firstLineNumber() + rowInTop);
}

void TranscriptView::cutFirst(qsizetype kept)
{
    QTextDocument *document = m_box->document();
    const int cut = document->firstBlock().length() - 1 - static_cast<int>(kept);
    if (cut <= 0)
        return;
    // The layout takes a cut longer than what stays of the line for a change of several lines
    // and repaints the whole view. A line above the view changes nothing in it: the box is told
    // only of a change in its rows, and the line is laid out again when it is next shown.
    auto *layout = qobject_cast<QPlainTextDocumentLayout *>(document->documentLayout());
    const int rowsBefore = document->lineCount();
    const bool aboveView =
        layout && m_box->verticalScrollBar()->value() >= document->firstBlock().lineCount();
    {
        const QSignalBlocker quiet(aboveView ? layout : nullptr);
        QTextCursor front(document);
        front.beginEditBlock();
        front.setPosition(cut, QTextCursor::KeepAnchor);
        front.removeSelectedText();
        front.endEditBlock();
    }
    if (aboveView && document->lineCount() != rowsBefore)
        emit layout->documentSizeChanged(layout->documentSize());
}
