#include "chat/transcript.h"

#include "app/text_lines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace chat {

namespace {

const QString LineEnd = QStringLiteral("\r\n");

// What the text box turns into a block break: CR, LF, the paragraph separator and the two
// frame marks of its document.
bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator || c == u'\uFDD0' ||
           c == u'\uFDD1';
}

// A line as its block shows it: a block break inside it would break the block in two.
QString shown(const QString &line)
{
    if (std::none_of(line.begin(), line.end(), isLineBreak))
        return line;
    QString text;
    text.reserve(line.size());
    for (const QChar c : line)
        if (!isLineBreak(c))
            text.append(c);
    return text;
}

} // namespace

Transcript::Transcript(const QString &initialText)
{
    qsizetype start = 0;
    while (start < initialText.size()) {
        qsizetype end = initialText.indexOf(LineEnd, start);
        if (end < 0)
            end = initialText.size();
        m_lines.push_back(initialText.mid(start, end - start));
        start = end + LineEnd.size();
    }
    m_size = 0;
    for (const QString &line : m_lines)
        m_size += line.size() + LineEnd.size();
}

void Transcript::attach(QPlainTextEdit *view, std::function<void()> afterUpdate)
{
    m_view = view;
    m_afterUpdate = std::move(afterUpdate);
    m_viewDropped = 0;
    m_viewFirstCut = false;
    m_unshown = 0;
    // Edits made by code would otherwise pile up in the undo history without end.
    m_view->document()->setUndoRedoEnabled(false);
    m_view->setPlainText(shownText());
}

bool Transcript::display(const QString &msgtext)
{
    if (msgtext.isEmpty() || msgtext == QLatin1String("\r") || msgtext == QLatin1String("\n") ||
        msgtext == LineEnd)
        return false;
    QString line = textlines::trimSpaces(msgtext);
    m_size += line.size() + LineEnd.size();
    m_lines.push_back(std::move(line));
    ++m_unshown;
    if (m_size > MaxCharacters)
        cutFront(m_size - MaxCharacters);
    scheduleUpdate();
    return true;
}

void Transcript::cutFront(qsizetype count)
{
    while (count > 0) {
        QString &first = m_lines.front();
        const bool firstIsShown = static_cast<qsizetype>(m_lines.size()) > m_unshown;
        const qsizetype lineSize = first.size() + m_firstEndLength;
        if (count >= lineSize) {
            count -= lineSize;
            m_size -= lineSize;
            m_lines.pop_front();
            m_firstEndLength = 2;
            if (firstIsShown) {
                ++m_viewDropped;
                m_viewFirstCut = false;
            } else {
                --m_unshown; // never reached the box
            }
            continue;
        }
        qsizetype fromText = count < first.size() ? count : first.size();
        // Never keep half of a character that takes two UTF-16 units.
        if (fromText < first.size() && first.at(fromText).isLowSurrogate())
            ++fromText;
        first.remove(0, fromText);
        m_size -= fromText;
        count -= fromText;
        if (count > 0) { // the cut falls between the CR and the LF of the first line's end
            m_firstEndLength -= count;
            m_size -= count;
            count = 0;
        }
        if (firstIsShown)
            m_viewFirstCut = true;
    }
}

void Transcript::scheduleUpdate()
{
    if (!m_view || m_updateScheduled)
        return;
    m_updateScheduled = true;
    QTimer::singleShot(0, this, &Transcript::updateView);
}

void Transcript::updateView()
{
    m_updateScheduled = false;
    if (!m_view || (m_viewDropped == 0 && !m_viewFirstCut && m_unshown == 0))
        return;
    QTextDocument *document = m_view->document();
    const qsizetype shownLines = static_cast<qsizetype>(m_lines.size()) - m_unshown;

    // The front: whole blocks of lines that went, and the cut part of the first one kept.
    qsizetype frontEnd = 0;
    if (shownLines == 0) {
        frontEnd = document->lastBlock().position();
    } else if (m_viewDropped > 0 || m_viewFirstCut) {
        const QTextBlock first = document->findBlockByNumber(m_viewDropped);
        const qsizetype kept = shown(m_lines.front()).size();
        frontEnd = first.position() + (first.length() - 1 - kept);
    }
    if (frontEnd > 0) {
        QTextCursor cursor(document);
        cursor.setPosition(static_cast<int>(frontEnd), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }

    // The end: every line the box has not been given, in one insertion.
    if (m_unshown > 0) {
        QString added;
        for (auto line = m_lines.end() - m_unshown; line != m_lines.end(); ++line) {
            added += shown(*line);
            added += u'\n';
        }
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(added);
    }

    m_viewDropped = 0;
    m_viewFirstCut = false;
    m_unshown = 0;
    if (m_afterUpdate)
        m_afterUpdate();
}

QString Transcript::text() const
{
    QString text;
    text.reserve(m_size);
    bool first = true;
    for (const QString &line : m_lines) {
        text += line;
        text += first && m_firstEndLength == 1 ? QStringLiteral("\n") : LineEnd;
        first = false;
    }
    return text;
}

QString Transcript::shownText() const
{
    QString text;
    for (const QString &line : m_lines) {
        text += shown(line);
        text += u'\n';
    }
    return text;
}

} // namespace chat
