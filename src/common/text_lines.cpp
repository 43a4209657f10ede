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

bool isUtf16(const QByteArray &content)
{
    return content.startsWith("\xff\xfe") || content.startsWith("\xfe\xff");
}

} // namespace

QStringList split(const QByteArray &content)
{
    return splitText(decode(content));
}

QByteArray wholeFile(const QStringList &lines, bool latin1)
{
    QString text;
    for (const QString &line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    text += QLatin1String("\r\n");
    return latin1 ? text.toLatin1() : text.toUtf8();
}

ReadResult read(const QString &path)
{
    ReadResult result;
    const QFileInfo info(path);
    result.exists = info.exists() || info.isSymLink();
    if (!result.exists)
        return result;
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return result;
    // UTF-16 (what Windows' editors call "Unicode"): its lines read as bytes and written back
    // would ruin the file, so it counts as a file that cannot be read.
    if (isUtf16(content))
        return result;
    result.readable = true;
    result.latin1 = isLatin1(content);
    result.lines = split(content);
    return result;
}

} // namespace textlines

namespace textlines {

ReadResult readText(const QString &path)
{
    ReadResult result = read(path);
    if (result.readable || !result.exists)
        return result;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError || !isUtf16(content))
        return result;
    QStringDecoder utf16(content.startsWith("\xff\xfe") ? QStringDecoder::Utf16LE
                                                        : QStringDecoder::Utf16BE,
                         QStringDecoder::Flag::Stateless);
    result.readable = true;
    result.lines = splitText(utf16.decode(QByteArrayView(content).sliced(2)));
    return result;
}

} // namespace textlines
