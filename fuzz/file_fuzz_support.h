#pragma once

// Helpers of the file fuzz targets: a scratch file, and a file's lines as the bytes on disk.

#include "common/text_lines.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzzfiles {

[[noreturn]] inline void fail(const char *what, const QByteArray &before = QByteArray(),
                              const QByteArray &after = QByteArray())
{
    std::fprintf(stderr, "invariant broken: %s\nbefore: %s\nafter:  %s\n", what,
                 before.left(1000).toPercentEncoding().constData(),
                 after.left(1000).toPercentEncoding().constData());
    std::abort();
}

// The file every run writes, in a folder of its own that goes when the process ends; in memory
// where there is a tmpfs, as every rewrite syncs the file to disk.
inline QString scratchFile(const char *name)
{
    static QTemporaryDir folder((QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                     ? QStringLiteral("/dev/shm")
                                     : QDir::tempPath()) +
                                QStringLiteral("/doodahrix-fuzz-XXXXXX"));
    return folder.filePath(QString::fromLatin1(name));
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("could not write the scratch file");
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("could not read the scratch file back");
    return file.readAll();
}

// Lines as bytes, cut where the program's reader cuts them: CR LF, lone CR, lone LF; the last
// line needs no line end. The reader takes a UTF-8 byte order mark at the start as no part of the
// first line; dropMark does the same.
inline QList<QByteArray> byteLines(QByteArray content, bool dropMark = false)
{
    if (dropMark && content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    QList<QByteArray> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < content.size()) {
        const char c = content.at(i);
        if (c == '\r' || c == '\n') {
            lines.append(content.mid(start, i - start));
            i += (c == '\r' && i + 1 < content.size() && content.at(i + 1) == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < content.size())
        lines.append(content.mid(start));
    return lines;
}

// Latin-1 and UTF-8 files hold one line end a line end byte, so their lines split as bytes.
inline bool isEightBit(const textlines::Format &format)
{
    return format.encoding == textlines::Encoding::Utf8 ||
           format.encoding == textlines::Encoding::Latin1;
}

// A file just written reads back as the lines written, followed by the one empty line, in the
// format it was written in: except that a Latin-1 file may now be valid UTF-8 (its only other
// bytes gone with the lines replaced), and an eight-bit file's first line may now begin with a
// byte order mark, UTF-16's too (the line that came to the front began with one); and a UTF-16
// file without a mark is told by its zero bytes, which new text can blur.
inline void checkReadsBack(const QByteArray &written, const textlines::Format &format,
                           const QStringList &lines, const QByteArray &before)
{
    const std::optional<textlines::Decoded> again = textlines::parse(written);
    const bool unmarkedUtf16 = !isEightBit(format) && !format.byteOrderMark;
    const bool utf16MarkInFront =
        !format.byteOrderMark && (written.startsWith("\xFF\xFE") || written.startsWith("\xFE\xFF"));
    if (!again && (unmarkedUtf16 || utf16MarkInFront))
        return;
    if (!again)
        fail("a file written cannot be read back", before, written);
    if (again->format.encoding != format.encoding || again->format.lineEnd != format.lineEnd ||
        again->format.byteOrderMark != format.byteOrderMark)
        return;
    if (again->lines != lines + QStringList{QString()})
        fail("a file written reads back as other lines", before, written);
}

} // namespace fuzzfiles
