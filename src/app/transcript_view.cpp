#include "app/transcript_view.h"

#include "chat/transcript.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace {

// A block's shaped glyphs stay with its layout, so that painting it again does not shape it
// again; the layout drops them otherwise.
void keepGlyphs(QTextBlock block)
{
    for (; block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
}

// Where the box puts the top of its view when its top is line `line` of `block`: the bottom of
// the line before, as the box itself counts it.
qreal lineTop(const QTextBlock &block, int line)
{
    const QTextLayout *layout = block.layout();
    return line > 0 && line <= layout->lineCount()
               ? layout->lineAt(line - 1).naturalTextRect().bottom()
               : 0;
}

} // namespace

TranscriptView::TranscriptView(chat::Transcript &transcript, QPlainTextEdit *box,
                               std::function<void()> afterUpdate, std::function<bool()> followsEnd)
    : QObject(box), m_transcript(transcript), m_box(box), m_afterUpdate(std::move(afterUpdate)),
      m_followsEnd(std::move(followsEnd))
{
    // Edits made by code would otherwise pile up in the undo history without end.
    m_box->document()->setUndoRedoEnabled(false);
    m_box->setPlainText(m_transcript.shownText());
    keepGlyphs(m_box->document()->firstBlock());
    m_transcript.resetView();

    m_frame = new QTimer(this);
    m_frame->setSingleShot(true);
    connect(m_frame, &QTimer::timeout, this, &TranscriptView::updateView);
    connect(&m_transcript, &chat::Transcript::viewOutOfDate, this, &TranscriptView::scheduleUpdate);
}

void TranscriptView::scheduleUpdate()
{
    if (m_frame->isActive())
        return;
    const qint64 since = m_sinceUpdate.isValid() ? m_sinceUpdate.elapsed() : FrameMs;
    m_frame->start(since >= FrameMs ? 0 : static_cast<int>(FrameMs - since));
}

TranscriptView::Realignment TranscriptView::realignment(int shownTopLine, int droppedBlocks) const
{
    // The box counts its view by block number, so after the front lost droppedBlocks blocks it
    // believes it shows lines that far further down than it does.
    QTextDocument *document = m_box->document();
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    const QTextBlock shown = document->findBlockByLineNumber(shownTopLine);
    const QTextBlock believed = document->findBlockByNumber(shown.blockNumber() + droppedBlocks);
    if (!believed.isValid())
        return {}; // it believes its top is past the end, and paints the whole view when it moves
    const int line = shownTopLine - shown.firstLineNumber();
    qreal distance = lineTop(believed, line) - lineTop(shown, line);
    for (QTextBlock block = shown; block.isValid() && block != believed; block = block.next())
        distance += layout->blockBoundingRect(block).height();
    return {true, distance};
}

void TranscriptView::movePixelsBack(qreal distance)
{
    // Every move the box made since its front was cut went from where it believed its view was;
    // the pixels were where the view truly was, so they are moved back by the difference. A
    // distance in whole pixels leaves the box's fraction of a pixel as it was. Otherwise (its
    // believed top line lies beyond the end of its block, which it counts as the block's top)
    // the moved pixels would be drawn a fraction of a pixel off: the whole view is painted anew.
    const int pixels = qRound(distance);
    if (qAbs(distance - pixels) >= 1e-3)
        m_box->viewport()->update();
    else if (pixels != 0)
        m_box->viewport()->scroll(0, -pixels);
}

void TranscriptView::keepViewInPlace(int shownTopLine, int droppedBlocks)
{
    // Its scroll bar is put back on the lines shown, which makes the box move its pixels by the
    // distance it believes the view went; they were right, so they are moved back.
    const Realignment realign = realignment(shownTopLine, droppedBlocks);
    m_box->verticalScrollBar()->setValue(shownTopLine);
    if (realign.possible)
        movePixelsBack(realign.distance);
}

void TranscriptView::updateView()
{
    m_frame->stop();
    const chat::Transcript::ViewChanges changes = m_transcript.takeViewChanges();
    if (changes.isEmpty())
        return;
    m_sinceUpdate.start();
    QTextDocument *document = m_box->document();
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    QScrollBar *bar = m_box->verticalScrollBar();
    QWidget *viewport = m_box->viewport();

    // The front: whole blocks of lines that went, and the cut part of the first one kept.
    qsizetype frontEnd = 0;
    if (changes.clearAll) {
        frontEnd = document->lastBlock().position();
    } else if (changes.frontCut) {
        const QTextBlock first = document->findBlockByNumber(changes.droppedLines);
        frontEnd = first.position() + (first.length() - 1 - changes.keptOfFirst);
    }

    // The box repaints only the lines that came when the front it loses lies above its view and
    // the new lines take less than the view; otherwise it repaints the whole view, as after any
    // edit.
    const int topLine = bar->value();
    const int linesBefore = document->lineCount();
    const int lineSpacing = m_box->fontMetrics().lineSpacing();
    const int viewLines = lineSpacing > 0 ? viewport->height() / lineSpacing : 0;
    bool onlyNewLines =
        m_box->isVisible() && !changes.clearAll && changes.added.count(u'\n') < viewLines;
    if (onlyNewLines && frontEnd > 0) {
        const QTextBlock lastCut = document->findBlock(static_cast<int>(frontEnd));
        onlyNewLines = topLine >= lastCut.firstLineNumber() + lastCut.lineCount();
    }

    QTextBlock firstNew;
    Realignment pendingMoveBack;
    {
        // The layout's notices of these edits would repaint the whole view; when only the new
        // lines need painting they are held back, and the scroll bars are told once at the end.
        const QSignalBlocker quiet(onlyNewLines ? layout : nullptr);
        // Each edit in an edit block of its own: a cursor moved outside one lays out the block it
        // lands in, here a block that is going or the empty last one.
        if (frontEnd > 0) {
            QTextCursor cursor(document);
            cursor.beginEditBlock();
            cursor.setPosition(static_cast<int>(frontEnd), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            cursor.endEditBlock();
        }
        if (onlyNewLines && linesBefore > document->lineCount()) {
            const int shownTopLine = topLine - (linesBefore - document->lineCount());
            // A box that follows the end moves on to it below anyway: its pixels are moved back
            // once, after that move, rather than put back first and moved on after, which would
            // move the whole view three times for one line.
            if (m_afterUpdate && m_followsEnd && m_followsEnd())
                pendingMoveBack = realignment(shownTopLine, changes.droppedLines);
            // Otherwise put right before the new lines come, so that whoever watches the scroll
            // bar meanwhile finds the box as it was, its last line in view.
            if (!pendingMoveBack.possible)
                keepViewInPlace(shownTopLine, changes.droppedLines);
        }

        // The end: every line the box has not been given, in one insertion.
        if (!changes.added.isEmpty()) {
            const int firstNewNumber = document->blockCount() - 1;
            // A cursor made at the end: moving one there would lay out the first block first.
            QTextCursor cursor(document->lastBlock());
            cursor.beginEditBlock();
            cursor.insertText(changes.added);
            cursor.endEditBlock();
            firstNew = document->findBlockByNumber(firstNewNumber);
            keepGlyphs(firstNew);
        }
    }

    // The layout's notice of the new size, held back above: the scroll bars take it.
    if (onlyNewLines)
        emit layout->documentSizeChanged(layout->documentSize());

    if (m_afterUpdate)
        m_afterUpdate();
    if (pendingMoveBack.possible)
        movePixelsBack(pendingMoveBack.distance);

    if (!onlyNewLines)
        return;
    if (firstNew.isValid()) {
        // From the line above the first new one, whose descenders reach into it.
        QTextCursor above(firstNew);
        if (firstNew.previous().isValid())
            above.setPosition(firstNew.position() - 1);
        const int top = std::max(0, m_box->cursorRect(above).top());
        if (top < viewport->height())
            viewport->update(0, top, viewport->width(), viewport->height() - top);
    }
    // Moved pixels at the top may hold the tail of a descender of the line above the view. A
    // fresh paint leaves it out when that line is another block's, so the top line is painted
    // again, in a paint of its own: in one paint with the lines at the bottom the box would draw
    // every line in between. The pixel below it makes the box draw the next line as well, whose
    // accents may reach up into it.
    const QTextBlock top = document->findBlockByLineNumber(bar->value());
    if (top.blockNumber() > 0 && top.firstLineNumber() == bar->value()) {
        QCoreApplication::sendPostedEvents(m_box->window(), QEvent::UpdateRequest);
        viewport->update(0, 0, viewport->width(), m_box->cursorRect(QTextCursor(top)).bottom() + 2);
    }
}
