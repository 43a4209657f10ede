/*
 * Sets the application-wide cursor flash time to zero when a single-shot timer runs out, and puts
 * the saved time back at the next key, input method, mouse press or focus event. The filter sits
 * on the application itself, so input to any of its widgets restarts the timer through wake().
 */
#include "app/caret_rest.h"

#include <QApplication>
#include <QEvent>

CaretRest::CaretRest(QObject *parent, int restAfterMs) : QObject(parent)
{
    m_flashTime = QApplication::cursorFlashTime();
    m_idle.setSingleShot(true);
    m_idle.setInterval(restAfterMs);
    connect(&m_idle, &QTimer::timeout, this, &CaretRest::rest);
    qApp->installEventFilter(this);
    m_idle.start();
}

CaretRest::~CaretRest()
{
    // The flash time belongs to the application and would stay at zero after this object has gone.
    if (m_resting)
        QApplication::setCursorFlashTime(m_flashTime);
}

bool CaretRest::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
        wake();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CaretRest::rest()
{
    if (m_resting)
        return;
    // Read afresh at each rest, so that wake() restores a setting changed since the last one.
    m_flashTime = QApplication::cursorFlashTime();
    if (m_flashTime <= 0)
        return; // the desktop's caret does not blink
    m_resting = true;
    // A flash time of zero: the boxes stop their blink timers and show the caret lit.
    QApplication::setCursorFlashTime(0);
}

void CaretRest::wake()
{
    if (m_resting) {
        m_resting = false;
        QApplication::setCursorFlashTime(m_flashTime);
    }
    m_idle.start();
}
