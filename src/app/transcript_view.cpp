#include "app/transcript_view.h"

#include "chat/transcript.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

TranscriptView::TranscriptView(chat::Transcript &transcript, QPlainTextEdit *box,
                               std::function<void()> afterUpdate)
    : QObject(box), m_transcript(transcript), m_box(box), m_afterUpdate(std::move(afterUpdate))
{
    // Edits made by code would otherwise pile up in the undo history without end.
    m_box->document()->setUndoRedoEnabled(false);
    m_box->setPlainText(m_transcript.shownText());
    m_transcript.resetView();
    connect(&m_transcript, &chat::Transcript::viewOutOfDate, this,
            &TranscriptView::scheduleUpdate);
}

void TranscriptView::scheduleUpdate()
{
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    QTimer::singleShot(0, this, &TranscriptView::updateView);
}

void TranscriptView::updateView()
{
    m_updateScheduled = false;
    const chat::Transcript::ViewChanges changes = m_transcript.takeViewChanges();
    if (changes.isEmpty())
        return;
    QTextDocument *document = m_box->document();

    // The front: whole blocks of lines that went, and the cut part of the first one kept.
    qsizetype frontEnd = 0;
    if (changes.clearAll) {
        frontEnd = document->lastBlock().position();
    } else if (changes.frontCut) {
        const QTextBlock first = document->findBlockByNumber(changes.droppedLines);
        frontEnd = first.position() + (first.length() - 1 - changes.keptOfFirst);
    }
    if (frontEnd > 0) {
        QTextCursor cursor(document);
        cursor.setPosition(static_cast<int>(frontEnd), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }

    // The end: every line the box has not been given, in one insertion.
    if (!changes.added.isEmpty()) {
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(changes.added);
    }

    if (m_afterUpdate)
        m_afterUpdate();
}
