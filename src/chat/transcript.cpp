#include "chat/transcript.h"

#include "chat/formatting.h"
#include "common/text_lines.h"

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

// The line without its edge spaces. A line longer than the whole transcript keeps only its end:
// the front it is sure to lose goes before the line is copied and looked at, and cutFront still
// makes the last few characters' cut, where a character of two UTF-16 units is never split.
QString withoutEdgeSpaces(const QString &msgtext)
{
    const QStringView text = textlines::trimSpaces(QStringView(msgtext));
    // Two characters fewer than the line loses once its CR LF is counted.
    const qsizetype sureLoss = text.size() - Transcript::MaxCharacters;
    if (sureLoss <= 0)
        return text.size() == msgtext.size() ? msgtext : text.toString();
    return text.sliced(text.at(sureLoss).isLowSurrogate() ? sureLoss - 1 : sureLoss).toString();
}

} // namespace

QString visibleText(const QString &text)
{
    const auto isControl = [](QChar c) { return c.unicode() < 0x20 && c != u'\t'; };
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    QString shownText = text;
    for (QChar &c : shownText)
        if (isControl(c))
            c = QChar(0x2400 + c.unicode());
    return shownText;
}

Transcript::Transcript(const QString &initialText, QObject *parent) : QObject(parent)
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

bool Transcript::display(const QString &msgtext)
{
    if (msgtext.isEmpty() || msgtext == QLatin1String("\r") || msgtext == QLatin1String("\n") ||
        msgtext == LineEnd)
        return false;
    QString line = visibleText(withoutEdgeSpaces(withoutFormatting(msgtext)));
    m_size += line.size() + LineEnd.size();
    m_lines.push_back(std::move(line));
    ++m_unshown;
    if (m_size > MaxCharacters)
        cutFront(m_size - MaxCharacters);
    noteChange();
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
                --m_unshown; // never reached the view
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

void Transcript::noteChange()
{
    if (!m_viewUpToDate)
        return;
    m_viewUpToDate = false;
    emit viewOutOfDate();
}

Transcript::ViewChanges Transcript::takeViewChanges()
{
    ViewChanges changes;
    const qsizetype shownLines = static_cast<qsizetype>(m_lines.size()) - m_unshown;
    if (shownLines == 0) {
        changes.clearAll = m_viewDropped > 0 || m_viewFirstCut;
    } else {
        changes.droppedLines = m_viewDropped;
        changes.frontCut = m_viewDropped > 0 || m_viewFirstCut;
        if (changes.frontCut)
            changes.keptOfFirst = shown(m_lines.front()).size();
    }
    for (auto line = m_lines.end() - m_unshown; line != m_lines.end(); ++line) {
        changes.added += shown(*line);
        changes.added += u'\n';
    }
    resetView();
    return changes;
}

void Transcript::resetView()
{
    m_viewDropped = 0;
    m_viewFirstCut = false;
    m_unshown = 0;
    m_viewUpToDate = true;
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
