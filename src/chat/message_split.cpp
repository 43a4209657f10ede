#include "chat/message_split.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace chat {

namespace {

constexpr qsizetype LongestCharacterBytes = 4;
// Characters after a cut that tell whether it falls inside a cluster.
constexpr qsizetype ClusterLookahead = 16;

// The character that begins at i: how many UTF-16 units it takes, and how many bytes of UTF-8.
struct Character {
    qsizetype units;
    qsizetype bytes;
};

Character characterAt(QStringView text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    if (c < 0x80)
        return {1, 1};
    if (c < 0x800)
        return {1, 2};
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return {2, 4};
    return {1, 3}; // a lone surrogate goes out as U+FFFD
}

qsizetype utf8Bytes(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const Character character = characterAt(text, i);
        bytes += character.bytes;
        i += character.units;
    }
    return bytes;
}

// How many UTF-16 units of the text's front fit in maxBytes without splitting a surrogate pair;
// the whole text when it fits.
qsizetype fittingUnits(QStringView text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const Character character = characterAt(text, i);
        if (bytes + character.bytes > maxBytes)
            break;
        bytes += character.bytes;
        i += character.units;
    }
    return i;
}

// The last place at or before `at` that does not fall inside a cluster shown as one character
// (an emoji sequence, a letter and its accents); `at` itself when there is none after the front.
qsizetype clusterStart(QStringView text, qsizetype at)
{
    const qsizetype window = std::min(text.size(), at + ClusterLookahead);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), window);
    finder.setPosition(at);
    if (finder.isAtBoundary())
        return at;
    const qsizetype before = finder.toPreviousBoundary();
    return before > 0 ? before : at;
}

QStringView withoutTrailingSpaces(QStringView text)
{
    while (!text.isEmpty() && text.back() == u' ')
        text.chop(1);
    return text;
}

QStringView withoutLeadingSpaces(QStringView text)
{
    while (!text.isEmpty() && text.front() == u' ')
        text = text.sliced(1);
    return text;
}

} // namespace

qsizetype sourceBytes(QStringView nick, QStringView userHost)
{
    const qsizetype userHostBytes = userHost.isEmpty() ? LongestUserHostBytes : utf8Bytes(userHost);
    return 1 + utf8Bytes(nick) + 1 + userHostBytes + 1;
}

qsizetype textBudget(qsizetype sourceBytes, qsizetype aroundBytes)
{
    return RelayedLineBytes - 2 - sourceBytes - aroundBytes;
}

QStringList splitMessage(const QString &text, qsizetype maxBytes)
{
    maxBytes = std::max(maxBytes, LongestCharacterBytes);
    QStringView rest(text);
    qsizetype fit = fittingUnits(rest, maxBytes);
    if (fit == rest.size())
        return {text};

    QStringList pieces;
    while (fit < rest.size()) {
        const qsizetype cut = clusterStart(rest, fit);
        // A space right at the cut ends a piece that fits exactly.
        const qsizetype space = rest.lastIndexOf(u' ', cut);
        const QStringView words =
            space > 0 ? withoutTrailingSpaces(rest.first(space)) : QStringView();
        if (!words.isEmpty()) {
            pieces.append(words.toString());
            rest = withoutLeadingSpaces(rest.sliced(space));
        } else {
            pieces.append(rest.first(cut).toString());
            rest = rest.sliced(cut);
        }
        fit = fittingUnits(rest, maxBytes);
    }
    if (!rest.isEmpty())
        pieces.append(rest.toString());
    return pieces;
}

} // namespace chat
