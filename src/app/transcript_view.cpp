/*
 * Carries the transcript's changes to its box: viewOutOfDate arms a single-shot timer, whose
 * timeout takes the gathered changes and applies them in one go.
 */
#include "app/transcript_view.h"

#include "app/transcript_box.h"
#include "chat/transcript.h"

#include <QTimer>

TranscriptView::TranscriptView(chat::Transcript &transcript, TranscriptBox *box,
                               std::function<void()> afterUpdate)
    : QObject(box), m_transcript(transcript), m_box(box), m_afterUpdate(std::move(afterUpdate))
{
    m_box->setPlainText(m_transcript.shownText());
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
    // With 10 ms gone since the last catch-up the timer waits 23 ms; with 33 or more, or before
    // the first one, it waits 0.
    const qint64 since = m_sinceUpdate.isValid() ? m_sinceUpdate.elapsed() : FrameMs;
    m_frame->start(since >= FrameMs ? 0 : static_cast<int>(FrameMs - since));
}

void TranscriptView::updateView()
{
    // A direct call can come while the timer is pending; stopping it spares a second run.
    m_frame->stop();
    const chat::Transcript::ViewChanges changes = m_transcript.takeViewChanges();
    if (changes.isEmpty())
        return;
    // Started only when something changed, so an empty run does not delay the next line.
    m_sinceUpdate.start();
    if (changes.clearAll) {
        m_box->clear();
        m_box->appendLines(changes.added);
    } else if (changes.frontCut) {
        m_box->replaceLines(changes.droppedLines, changes.keptOfFirst, changes.added);
    } else {
        m_box->appendLines(changes.added);
    }
    if (m_afterUpdate)
        m_afterUpdate();
}
