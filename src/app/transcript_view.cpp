#include "app/transcript_view.h"

#include "chat/transcript.h"
#include "common/frame_coalescer.h"

#include <QPlainTextEdit>
#include <QScrollBar>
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
      m_frame(new FrameCoalescer([this] { updateView(); }, this))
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
        // Each line appended under the limit pushes one out at the front; lines gone beyond
        // those that came go first.
        if (changes.droppedLines > added.size())
            dropFront(changes.droppedLines - static_cast<int>(added.size()));
        m_box->setMaximumBlockCount(blocks);
        for (const QString &line : std::as_const(added))
            appendLine(line);
        if (changes.frontCut)
            cutFirst(changes.keptOfFirst);
    }
    if (m_afterUpdate)
        m_afterUpdate();
}

void TranscriptView::appendLine(const QString &line)
{
    QTextDocument *document = m_box->document();
    if (!document->isEmpty()) {
        m_box->appendPlainText(line);
        return;
    }
    // The box's one line is empty, and appending would fill it instead of adding a block.
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    end.insertText(u'\n' + line);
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

    QTextCursor front(document);
    front.setPosition(document->findBlockByNumber(blocks).position(), QTextCursor::KeepAnchor);
    front.removeSelectedText();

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
    QTextCursor front(document);
    front.setPosition(cut, QTextCursor::KeepAnchor);
    front.removeSelectedText();
}
