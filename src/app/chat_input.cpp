/*
 * An event filter on the message box turns a few key presses into completion, history recall and
 * focus moves, and leaves the other keys to the box. Callers feed it two things: who spoke, which
 * orders the completions, and which lines were sent, which become the history. Completion keeps no
 * signal on the box; it knows its own last result by comparing text and cursor.
 */
#include "app/chat_input.h"

#include "chat/lobby_state.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace {

constexpr qsizetype MaxSpeakers = 200;

} // namespace

// m_working starts with one empty line, so it holds one entry more than m_history from the start
// and recall() can index it before anything is sent.
ChatInput::ChatInput(QLineEdit *box, std::function<QStringList()> users,
                     std::function<QString()> ownNick, QObject *parent)
    : QObject(parent), m_box(box), m_users(std::move(users)),
      m_ownNick(std::move(ownNick)), m_working{QString()}
{
    m_box->installEventFilter(this);
}

void ChatInput::noteSpeaker(const QString &nick)
{
    // A nickname holds one place whatever its case, so speaking again moves it to the front in its
    // latest spelling.
    m_speakers.removeIf(
        [&](const QString &s) { return s.compare(nick, Qt::CaseInsensitive) == 0; });
    m_speakers.prepend(nick);
    if (m_speakers.size() > MaxSpeakers)
        m_speakers.removeLast();
}

void ChatInput::noteSent(const QString &line)
{
    m_history.append(line);
    if (m_history.size() > MaxHistory)
        m_history.removeFirst();
    // Edits of recalled lines end with the line sent.
    m_working = m_history;
    // After two sent lines m_working holds three entries and m_historyAt is 2, the blank one.
    m_working.append(QString());
    m_historyAt = m_history.size();
}

bool ChatInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_box || event->type() != QEvent::KeyPress || m_passingOn)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Arrows on the keypad carry this modifier and must count as plain ones.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    // Ctrl+Tab moves the focus on as in a multi-line box, so Tab itself can stay in this one.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        modifiers.testFlag(Qt::ControlModifier)) {
        passFocusOn(key->key() == Qt::Key_Backtab || modifiers.testFlag(Qt::ShiftModifier));
        return true;
    }
    // Shift+Tab leaves here too, and the box moves the focus back.
    if (modifiers != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Tab:
        // With nothing to complete the keys still go to the box: what is typed next is not lost.
        complete();
        return true;
    case Qt::Key_Up:
        recall(-1);
        return true;
    case Qt::Key_Down:
        recall(+1);
        return true;
    case Qt::Key_Escape:
        return dropEdits();
    default:
        return false;
    }
}

void ChatInput::passFocusOn(bool backwards)
{
    // The box's own Tab handling moves the focus as anywhere else.
    QKeyEvent tab(QEvent::KeyPress, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                  backwards ? Qt::ShiftModifier : Qt::NoModifier);
    // sendEvent() runs this filter again before it returns; without the flag the plain Tab would
    // end in complete().
    m_passingOn = true;
    QCoreApplication::sendEvent(m_box, &tab);
    m_passingOn = false;
}

void ChatInput::complete()
{
    const QString text = m_box->text();
    const int cursor = m_box->cursorPosition();
    if (!m_candidates.isEmpty() && text == m_completedText && cursor == m_completedCursor) {
        m_shown = (m_shown + 1) % m_candidates.size();
        showCandidate();
        return;
    }
    // With "hi bo" and the cursor at 5, the space is found at 2, so the word starts at 3. No space
    // gives -1 + 1 = 0. At cursor 0 the search would start from -1, which Qt takes as the last
    // character.
    const qsizetype start = cursor == 0 ? 0 : text.lastIndexOf(u' ', cursor - 1) + 1;
    const QString prefix = text.mid(start, cursor - start);
    m_candidates = prefix.isEmpty() ? QStringList() : candidatesFor(prefix);
    if (m_candidates.isEmpty())
        return;
    m_before = text.left(start);
    m_after = text.mid(cursor);
    m_shown = 0;
    showCandidate();
}

QStringList ChatInput::candidatesFor(const QString &prefix) const
{
    const QString own = m_ownNick();
    QStringList found;
    for (const QString &entry : m_users()) {
        const QString nick = chat::nicknameOf(entry);
        if (nick.startsWith(prefix, Qt::CaseInsensitive) &&
            nick.compare(own, Qt::CaseInsensitive) != 0 && !found.contains(nick))
            found.append(nick);
    }
    // Who spoke last first, then the rest in the order of the alphabet.
    const auto rank = [this](const QString &nick) {
        for (qsizetype i = 0; i < m_speakers.size(); ++i) {
            if (m_speakers.at(i).compare(nick, Qt::CaseInsensitive) == 0)
                return i;
        }
        // Players who have not spoken all share this last rank, so the alphabet decides among
        // them.
        return m_speakers.size();
    };
    std::stable_sort(found.begin(), found.end(), [&](const QString &a, const QString &b) {
        const qsizetype ra = rank(a);
        const qsizetype rb = rank(b);
        if (ra != rb)
            return ra < rb;
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return found;
}

void ChatInput::showCandidate()
{
    const QString nick = m_candidates.at(m_shown);
    QString suffix;
    // "hi bo" becomes "hi Bob " with the cursor after the space; a space already following the
    // cursor is not doubled.
    if (m_before.isEmpty())
        suffix = QStringLiteral(": ");
    else if (!m_after.startsWith(u' '))
        suffix = QStringLiteral(" ");
    const QString completed = m_before + nick + suffix;
    m_box->setText(completed + m_after);
    m_box->setCursorPosition(static_cast<int>(completed.size()));
    // Read back from the box, which may have shortened the text to its maximum length.
    m_completedText = m_box->text();
    m_completedCursor = m_box->cursorPosition();
}

void ChatInput::recall(int step)
{
    const qsizetype to = m_historyAt + step;
    if (to < 0 || to >= m_working.size())
        return;
    // The edit is stored before moving, so coming back finds it.
    m_working[m_historyAt] = m_box->text();
    m_historyAt = to;
    m_box->setText(m_working.at(to));
}

bool ChatInput::dropEdits()
{
    // On the line being typed there is nothing to restore, and Escape goes on to the box.
    if (m_historyAt >= m_history.size())
        return false;
    for (qsizetype i = 0; i < m_history.size(); ++i)
        m_working[i] = m_history.at(i);
    m_box->setText(m_history.at(m_historyAt));
    return true;
}
