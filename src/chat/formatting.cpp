#include "chat/formatting.h"

#include <algorithm>

namespace chat {

namespace {

constexpr char16_t CtcpDelimiter = 0x01; // around "ACTION waves", which shows as a line's words
constexpr char16_t Bold = 0x02;
constexpr char16_t Colour = 0x03;
constexpr char16_t HexColour = 0x04;
constexpr char16_t Reset = 0x0F;
constexpr char16_t Monospace = 0x11;
constexpr char16_t Reverse = 0x16;
constexpr char16_t Italic = 0x1D;
constexpr char16_t Strikethrough = 0x1E;
constexpr char16_t Underline = 0x1F;

bool isFormatting(QChar c)
{
    switch (c.unicode()) {
    case CtcpDelimiter:
    case Bold:
    case Colour:
    case HexColour:
    case Reset:
    case Monospace:
    case Reverse:
    case Italic:
    case Strikethrough:
    case Underline:
        return true;
    default:
        return false;
    }
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Where a run of up to `most` characters that pass `test` ends, from `at`.
template <typename Test>
qsizetype runEnd(const QString &text, qsizetype at, qsizetype most, Test test)
{
    // Capped at the text's size, so a code at the very end reads nothing past it.
    const qsizetype limit = std::min(text.size(), at + most);
    while (at < limit && test(text.at(at)))
        ++at;
    return at;
}

// Where "NN[,NN]" (or "RRGGBB[,RRGGBB]") after a colour code at `at` ends.
qsizetype colourEnd(const QString &text, qsizetype at, bool hex)
{
    const qsizetype width = hex ? 6 : 2;
    const auto digit = hex ? isHexDigit : isDigit;
    qsizetype end = runEnd(text, at, width, digit);
    // A hex colour is whole or not there at all.
    if (end == at || (hex && end - at != width))
        return at;
    // The comma belongs to the code only when a valid background follows: after "4,12" the end is
    // past the 2, but in "4,x" the comma stays as text.
    if (end < text.size() && text.at(end) == u',') {
        const qsizetype background = runEnd(text, end + 1, width, digit);
        if (background > end + 1 && (!hex || background - (end + 1) == width))
            end = background;
    }
    return end;
}

} // namespace

QString withoutFormatting(const QString &text)
{
    // Text without codes goes back as it came, with no new string built.
    if (std::none_of(text.begin(), text.end(), isFormatting))
        return text;
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isFormatting(c)) {
            shown.append(c);
            continue;
        }
        // One less than the end, as the loop's ++i adds it back. With the code at 0 and "4,12hi"
        // after it, colourEnd gives 5, i becomes 4 and the loop goes on at "h". Without digits i
        // stays on the code.
        if (c == Colour || c == HexColour)
            i = colourEnd(text, i + 1, c == HexColour) - 1;
    }
    return shown;
}

} // namespace chat
