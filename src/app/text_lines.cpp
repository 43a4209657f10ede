#include "text_lines.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace textlines {

bool isLatin1(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy: only turning its result into a string runs the decoder and sets errors.
    const QString decoded = utf8.decode(bytes);
    return utf8.hasError();
}

QString decode(const QByteArray &bytes)
{
    // Byte order marks at the front are no text in either reading, however many there are, so a
    // file's first line reads the same in both (its key still found, its address line known) and
    // the same again once rewritten without them.
    QByteArrayView text(bytes);
    while (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(text);
    if (!utf8.hasError())
        return decoded;
    return QString::fromLatin1(text);
}

QStringList split(const QByteArray &content)
{
    const QString text = decode(content);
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
    result.readable = true;
    result.latin1 = isLatin1(content);
    result.lines = split(content);
    return result;
}

} // namespace textlines
