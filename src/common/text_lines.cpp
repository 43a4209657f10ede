#include "common/text_lines.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace textlines {

QString trimSpaces(const QString &text)
{
    const QStringView trimmed = trimSpaces(QStringView(text));
    return text.mid(trimmed.data() - text.data(), trimmed.size());
}

QStringView trimSpaces(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.sliced(begin, end - begin);
}

bool isLatin1(const QByteArray &bytes)
{
    // The same test as the UTF-8 decoder's, without decoding: it stops at the first fault.
    return !QByteArrayView(bytes).isValidUtf8();
}

QString fromWindows1252(QByteArrayView bytes)
{
    // Where Windows-1252 differs from Latin-1; its five unassigned bytes stay the C1 controls
    // Windows itself reads them as.
    static const char16_t High[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        *out++ = QChar(value >= 0x80 && value < 0xA0 ? High[value - 0x80] : char16_t(value));
    }
    return text;
}

QString decodeChat(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    if (!bytes.isValidUtf8())
        return fromWindows1252(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return utf8.decode(bytes);
}

QString decode(const QByteArray &bytes)
{
    // Nothing to read, and nothing to allocate: every CR LF ends a line and an empty one.
    if (bytes.isEmpty())
        return {};
    // Told apart first, so that bytes that are not UTF-8 are read once, as Latin-1, rather than
    // decoded as UTF-8 (a replacement at every fault, slowly) and then again.
    if (!isLatin1(bytes)) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        return utf8.decode(bytes);
    }
    // The UTF-8 reading drops a byte order mark at the front, and so does this one, so that a
    // file's first line reads the same in both (its key still found, its address line known).
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromLatin1(QByteArrayView(bytes).sliced(3));
    return QString::fromLatin1(bytes);
}

namespace {

QStringList splitText(const QString &text)
{
    QStringList lines;
    const qsizetype size = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            i += (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}

bool isWellFormedUtf16(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

std::optional<QString> decodeUtf16(QByteArrayView bytes, Encoding encoding)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    // The file's own mark is gone already: one more is a character of the first line.
    QStringDecoder utf16(encoding == Encoding::Utf16LE ? QStringDecoder::Utf16LE
                                                       : QStringDecoder::Utf16BE,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf16.decode(bytes);
    if (utf16.hasError() || !isWellFormedUtf16(text))
        return std::nullopt;
    return text;
}

// Without a mark, UTF-16 shows itself by its zero bytes: the high half of every character up to
// U+00FF, always on the same side of the code unit, never on the other. Zero bytes on both sides
// are no text this program can tell.
std::optional<Encoding> unmarkedUtf16(QByteArrayView bytes)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    qsizetype zeroEven = 0;
    qsizetype zeroOdd = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0)
            ++(i % 2 == 0 ? zeroEven : zeroOdd);
    }
    if (zeroEven == 0 && zeroOdd > 0)
        return Encoding::Utf16LE;
    if (zeroOdd == 0 && zeroEven > 0)
        return Encoding::Utf16BE;
    return std::nullopt;
}

QString firstLineEnd(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n')
            return QStringLiteral("\n");
        if (text.at(i) == u'\r')
            return i + 1 < text.size() && text.at(i + 1) == u'\n' ? QStringLiteral("\r\n")
                                                                  : QStringLiteral("\r");
    }
    return QStringLiteral("\r\n");
}

constexpr char Utf8Mark[] = "\xEF\xBB\xBF";

bool fitsLatin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xff)
            return false;
    }
    return true;
}

} // namespace

std::optional<Decoded> parse(const QByteArray &content)
{
    Decoded result;
    std::optional<QString> text;
    const QByteArrayView bytes(content);
    if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF")) {
        result.format.encoding =
            content.startsWith("\xFF\xFE") ? Encoding::Utf16LE : Encoding::Utf16BE;
        result.format.byteOrderMark = true;
        text = decodeUtf16(bytes.sliced(2), result.format.encoding);
    } else {
        result.format.byteOrderMark = content.startsWith(Utf8Mark);
        const QByteArrayView body = bytes.sliced(result.format.byteOrderMark ? 3 : 0);
        if (body.contains('\0')) {
            // A zero byte is no character of a text file: only UTF-16 explains it.
            const std::optional<Encoding> utf16 =
                result.format.byteOrderMark ? std::nullopt : unmarkedUtf16(body);
            if (utf16) {
                result.format.encoding = *utf16;
                text = decodeUtf16(body, *utf16);
            }
        } else if (body.isValidUtf8()) {
            result.format.encoding = Encoding::Utf8;
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                          QStringDecoder::Flag::ConvertInitialBom);
            text = utf8.decode(body);
        } else {
            result.format.encoding = Encoding::Latin1;
            text = QString::fromLatin1(body);
        }
    }
    if (!text)
        return std::nullopt;
    result.format.lineEnd = firstLineEnd(*text);
    result.lines = splitText(*text);
    return result;
}

std::optional<QByteArray> wholeFile(const QStringList &lines, const Format &format)
{
    QString text;
    for (const QString &line : lines) {
        text += line;
        text += format.lineEnd;
    }
    text += format.lineEnd;
    switch (format.encoding) {
    case Encoding::Utf8:
        return (format.byteOrderMark ? QByteArray(Utf8Mark) : QByteArray()) + text.toUtf8();
    case Encoding::Latin1:
        if (!fitsLatin1(text))
            return std::nullopt;
        return (format.byteOrderMark ? QByteArray(Utf8Mark) : QByteArray()) + text.toLatin1();
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const bool little = format.encoding == Encoding::Utf16LE;
        QStringEncoder utf16(little ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                             QStringEncoder::Flag::Stateless);
        QByteArray bytes;
        if (format.byteOrderMark)
            bytes = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        bytes += QByteArray(utf16.encode(text));
        return bytes;
    }
    }
    return std::nullopt;
}

ReadResult read(const QString &path, qint64 maxBytes)
{
    ReadResult result;
    const QFileInfo info(path);
    result.exists = info.exists() || info.isSymLink();
    if (!result.exists)
        return result;
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return result;
    if (maxBytes > 0 && file.size() > maxBytes) {
        result.tooLarge = true;
        return result;
    }
    // Bounded also for a file that grows while it is read.
    const QByteArray content = maxBytes > 0 ? file.read(maxBytes + 1) : file.readAll();
    if (file.error() != QFileDevice::NoError)
        return result;
    if (maxBytes > 0 && content.size() > maxBytes) {
        result.tooLarge = true;
        return result;
    }
    std::optional<Decoded> decoded = parse(content);
    if (!decoded) {
        result.encodingUnknown = true;
        return result;
    }
    result.readable = true;
    result.format = decoded->format;
    result.lines = std::move(decoded->lines);
    return result;
}

} // namespace textlines
