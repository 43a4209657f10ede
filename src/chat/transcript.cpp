#include "chat/transcript.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace chat {

namespace {

const QString LineEnd = QStringLiteral("\r\n");

QString trimSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// A line as its block shows it: a CR or LF inside it would break the block in two.
QString shown(const QString &line)
{
    if (!line.contains(u'\r') && !line.contains(u'\n'))
        return line;
    QString text;
    text.reserve(line.size());
    for (const QChar c : line)
        if (!isLineBreak(c))
            text.append(c);
    return text;
}

// How many characters of the block the first `count` characters of the line are.
qsizetype shownLength(const QString &line, qsizetype count)
{
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < count; ++i)
        breaks += isLineBreak(line.at(i)) ? 1 : 0;
    return count - breaks;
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

void Transcript::attach(QPlainTextEdit *view)
{
    m_view = view;
    // Edits made by code would otherwise pile up in the undo history without end.
    m_view->document()->setUndoRedoEnabled(false);
    m_view->setPlainText(shownText());
}

bool Transcript::display(const QString &msgtext)
{
    if (msgtext.isEmpty() || msgtext == QLatin1String("\r") || msgtext == QLatin1String("\n") ||
        msgtext == LineEnd)
        return false;
    QString line = trimSpaces(msgtext);
    m_size += line.size() + LineEnd.size();
    if (m_view) {
        QTextCursor cursor(m_view->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(shown(line) + u'\n');
    }
    m_lines.push_back(std::move(line));
    if (m_size > MaxCharacters)
        cutFront(m_size - MaxCharacters);
    return true;
}

void Transcript::cutFront(qsizetype count)
{
    int wholeBlocks = 0;   // lines that go entirely
    qsizetype partial = 0; // characters cut from the block of the first line kept
    while (count > 0) {
        QString &first = m_lines.front();
        const qsizetype lineSize = first.size() + m_firstEndLength;
        if (count >= lineSize) {
            count -= lineSize;
            m_size -= lineSize;
            m_lines.pop_front();
            m_firstEndLength = 2;
            ++wholeBlocks;
            continue;
        }
        qsizetype fromText = count < first.size() ? count : first.size();
        // Never keep half of a character that takes two UTF-16 units.
        if (fromText < first.size() && first.at(fromText).isLowSurrogate())
            ++fromText;
        partial = shownLength(first, fromText);
        first.remove(0, fromText);
        m_size -= fromText;
        count -= fromText;
        if (count > 0) { // the cut falls between the CR and the LF of the first line's end
            m_firstEndLength -= count;
            m_size -= count;
            count = 0;
        }
    }
    if (m_view && (wholeBlocks > 0 || partial > 0)) {
        QTextDocument *document = m_view->document();
        QTextCursor cursor(document);
        cursor.setPosition(document->findBlockByNumber(wholeBlocks).position() + partial,
                           QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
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
