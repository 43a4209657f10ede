#include "app/chat_input.h"

#include "chat/lobby_state.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace {

constexpr qsizetype MaxSpeakers = 200;

} // namespace

ChatInput::ChatInput(QLineEdit *box, std::function<QStringList()> users,
                     std::function<QString()> ownNick, QObject *parent)
    : QObject(parent), m_box(box), m_users(std::move(users)), m_ownNick(std::move(ownNick))
{
    m_box->installEventFilter(this);
}

void ChatInput::noteSpeaker(const QString &nick)
{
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
    m_historyAt = m_history.size();
    m_draft.clear();
}

bool ChatInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_box || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Tab:
        return complete();
    case Qt::Key_Up:
        recall(-1);
        return true;
    case Qt::Key_Down:
        recall(+1);
        return true;
    default:
        return false;
    }
}

bool ChatInput::complete()
{
    const QString text = m_box->text();
    const int cursor = m_box->cursorPosition();
    if (!m_candidates.isEmpty() && text == m_completedText && cursor == m_completedCursor) {
        m_shown = (m_shown + 1) % m_candidates.size();
        showCandidate();
        return true;
    }
    const qsizetype start = cursor == 0 ? 0 : text.lastIndexOf(u' ', cursor - 1) + 1;
    const QString prefix = text.mid(start, cursor - start);
    m_candidates = prefix.isEmpty() ? QStringList() : candidatesFor(prefix);
    if (m_candidates.isEmpty())
        return false;
    m_before = text.left(start);
    m_after = text.mid(cursor);
    m_shown = 0;
    showCandidate();
    return true;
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
    if (m_before.isEmpty())
        suffix = QStringLiteral(": ");
    else if (!m_after.startsWith(u' '))
        suffix = QStringLiteral(" ");
    const QString completed = m_before + nick + suffix;
    m_box->setText(completed + m_after);
    m_box->setCursorPosition(static_cast<int>(completed.size()));
    m_completedText = m_box->text();
    m_completedCursor = m_box->cursorPosition();
}

void ChatInput::recall(int step)
{
    const qsizetype to = m_historyAt + step;
    if (to < 0 || to > m_history.size())
        return;
    if (m_historyAt == m_history.size())
        m_draft = m_box->text();
    m_historyAt = to;
    m_box->setText(to == m_history.size() ? m_draft : m_history.at(to));
}
