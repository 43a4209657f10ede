#include "scan/ipv4_text.h"

#include <QByteArray>

#include <array>
#include <charconv>

namespace scan {

namespace {

// The text as the bytes the numbers are read from, with a zero after them; none when a character
// is not ASCII.
std::optional<QByteArray> asciiOf(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size() + 1);
    for (const QChar c : text) {
        if (c.unicode() >= 0x7f)
            return std::nullopt;
        bytes.append(static_cast<char>(c.unicode()));
    }
    return bytes; // QByteArray keeps a zero after its data
}

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

struct Number {
    quint64 value;
    const char *end;
};

// A number at p, read up to stop: white space, a "+", and digits of base, which 0 takes from the
// number's own prefix ("0x" hex, "0b" binary, "0" octal, else decimal). The prefix of the base
// asked is skipped too.
std::optional<Number> readNumber(const char *p, const char *stop, int base)
{
    while (p < stop && isAsciiSpace(*p))
        ++p;
    if (p < stop && *p == '+')
        ++p;
    if (p < stop && *p >= '0' && *p <= '9') {
        const char mark = *p == '0' && p + 1 < stop ? p[1] : '\0';
        const int marked = mark == 'x' || mark == 'X' ? 16 : mark == 'b' || mark == 'B' ? 2 : 0;
        if (marked != 0) {
            if (base == 0)
                base = marked;
            if (base == marked)
                p += 2;
        } else if (base == 0) {
            base = *p == '0' ? 8 : 10;
        }
    }
    if (base == 0 || p >= stop)
        return std::nullopt;
    Number number{0, p};
    const std::from_chars_result read = std::from_chars(p, stop, number.value, base);
    if (read.ec != std::errc())
        return std::nullopt;
    number.end = read.ptr;
    return number;
}

// One to four numbers split by dots, up to the zero that ends text; plain decimal only unless
// prefixes is set.
std::optional<quint32> dotted(const char *text, bool prefixes)
{
    const char *const stop = text + qstrlen(text);
    const char *p = text;
    quint32 address = 0;
    for (int part = 0; part < 4; ++part) {
        if (!prefixes && p[0] == '0' && p[1] != '.' && p[1] != '\0')
            return std::nullopt;
        const std::optional<Number> number = readNumber(p, stop, 0);
        if (!number || number->value > 0xffffffffu)
            return std::nullopt;
        const bool last = part == 3 || *number->end != '.';
        // The last number fills the bytes left.
        const int bits = last ? 8 * (4 - part) : 8;
        if (bits < 32 && (number->value >> bits) != 0)
            return std::nullopt;
        address = bits == 32 ? static_cast<quint32>(number->value)
                             : (address << bits) | static_cast<quint32>(number->value);
        if (last)
            return *number->end == '\0' ? std::optional<quint32>(address) : std::nullopt;
        p = number->end + 1;
    }
    return std::nullopt;
}

using Ipv6 = std::array<quint8, 16>;

// The sixteen bytes of an IPv6 text without its scope.
std::optional<Ipv6> ipv6Of(QStringView text)
{
    const std::optional<QByteArray> ascii = asciiOf(text);
    if (!ascii || ascii->isEmpty())
        return std::nullopt;
    const char *const begin = ascii->constData();
    const qsizetype length = ascii->size();
    const char *const stop = begin + length + 1;
    int colons = 0;
    int dots = 0;
    for (const char *c = begin; *c != '\0'; ++c) {
        colons += *c == ':';
        dots += *c == '.';
    }
    Ipv6 bytes{};
    if (dots != 0 && dots != 3)
        return std::nullopt;
    if (colons == 2 && length == 2)
        return bytes; // "::"
    // The groups "::" stands for: an address that begins or ends with it has one colon more.
    int zeroGroups = 0;
    if ((begin[0] == ':' && begin[1] == ':') ||
        (length >= 2 && begin[length - 2] == ':' && begin[length - 1] == ':'))
        zeroGroups = 9 - colons;
    else if (colons < 2 || colons > 7)
        return std::nullopt;
    else
        zeroGroups = 8 - colons;
    if (dots != 0)
        --zeroGroups; // the dotted address takes two groups, after one colon
    const char *p = begin;
    int at = 0;
    while (at < 15) {
        if (*p == ':') {
            if (zeroGroups < 1)
                return std::nullopt;
            if (at == 0 || at == colons * 2) {
                if (p[1] != ':')
                    return std::nullopt;
                ++p;
            }
            at += zeroGroups * 2;
            zeroGroups = 0;
            ++p;
            continue;
        }
        const std::optional<Number> group = readNumber(p, stop, 16);
        if (!group || group->end > p + 4)
            return std::nullopt;
        if (*group->end == '.') {
            if (at != 12)
                return std::nullopt;
            const std::optional<quint32> ipv4 = dotted(p, false);
            if (!ipv4)
                return std::nullopt;
            for (size_t i = 0; i < 4; ++i)
                bytes[12 + i] = static_cast<quint8>(*ipv4 >> (24 - 8 * i));
            return bytes;
        }
        bytes[static_cast<size_t>(at++)] = static_cast<quint8>(group->value >> 8);
        bytes[static_cast<size_t>(at++)] = static_cast<quint8>(group->value);
        if (*group->end == '\0')
            break;
        if (*group->end != ':')
            return std::nullopt;
        p = group->end + 1;
    }
    if (at != 16)
        return std::nullopt;
    return bytes;
}

// The IPv4 address an IPv6 address stands for: a mapped one, or 0.0.0.0 for the unspecified.
std::optional<quint32> ipv4Within(const Ipv6 &bytes)
{
    for (int i = 0; i < 10; ++i)
        if (bytes[static_cast<size_t>(i)] != 0)
            return std::nullopt;
    const quint32 low = (quint32(bytes[12]) << 24) | (quint32(bytes[13]) << 16) |
                        (quint32(bytes[14]) << 8) | quint32(bytes[15]);
    if (bytes[10] == 0xff && bytes[11] == 0xff)
        return low;
    if (bytes[10] == 0 && bytes[11] == 0 && low == 0)
        return 0;
    return std::nullopt;
}

} // namespace

std::optional<quint32> ipv4FromText(const QString &text)
{
    const QString simple = text.simplified();
    if (simple.isEmpty())
        return std::nullopt;
    if (simple.contains(u':')) {
        const qsizetype scope = simple.lastIndexOf(u'%');
        if (const std::optional<Ipv6> ipv6 =
                ipv6Of(QStringView(simple).left(scope < 0 ? simple.size() : scope)))
            return ipv4Within(*ipv6);
    }
    const std::optional<QByteArray> ascii = asciiOf(simple);
    if (!ascii)
        return std::nullopt;
    return dotted(ascii->constData(), true);
}

QString ipv4Text(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

} // namespace scan
