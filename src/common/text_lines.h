#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// Text files of the program and of the game, read and written as lines.
//
// Reading: a line ends at CR LF, at a lone CR or at a lone LF; the last line needs no line end,
// so "a\r\nb" and "a\r\nb\r\n" both hold the lines "a" and "b". Writing: every line is followed
// by the file's own line end, and a whole-file write adds one more at the end.
namespace textlines {

// Decodes bytes that are valid UTF-8 as UTF-8, anything else as Latin-1, one character a byte;
// either way without a UTF-8 byte order mark at the front.
QString decode(const QByteArray &bytes);

// Bytes read as Windows-1252, one character a byte.
QString fromWindows1252(QByteArrayView bytes);

// A chat line: UTF-8 when it is valid UTF-8, else Windows-1252, as older clients send.
QString decodeChat(QByteArrayView bytes);

// True when the bytes are not valid UTF-8 and so decode() reads them as Latin-1.
bool isLatin1(const QByteArray &bytes);

// The text without its leading and trailing space characters; tabs and other white space stay.
QString trimSpaces(const QString &text);
QStringView trimSpaces(QStringView text);

enum class Encoding { Utf8, Latin1, Utf16LE, Utf16BE };

// How a file's text is stored, so that a rewrite stores it the same way.
struct Format {
    Encoding encoding = Encoding::Utf8;
    bool byteOrderMark = false;
    QString lineEnd = QStringLiteral("\r\n"); // the first one the file holds

    bool operator==(const Format &o) const
    {
        return encoding == o.encoding && byteOrderMark == o.byteOrderMark && lineEnd == o.lineEnd;
    }
};

struct Decoded {
    Format format;
    QStringList lines;
};

// A file's content as lines and the format it is stored in. UTF-8 (valid), else Latin-1, each
// with or without a UTF-8 byte order mark; UTF-16 with its byte order mark, or without one when
// its zero bytes all lie on one side of the code units, which shows its order. Nothing when the
// encoding cannot be told for sure: zero bytes on both sides, or UTF-16 that does not decode.
std::optional<Decoded> parse(const QByteArray &content);

// What a whole-file write of these lines puts on disk: the line end after each line, one more at
// the end, in the format's encoding and with its mark. Nothing when the encoding cannot hold a
// character of the lines (Latin-1).
std::optional<QByteArray> wholeFile(const QStringList &lines, const Format &format = {});

// The result of reading a file: readable is false when the file exists but could not be read,
// could not be told apart (encodingUnknown) or is over the size limit (tooLarge), so that callers
// never overwrite a file they could not read as lines.
struct ReadResult {
    bool exists = false;
    bool readable = false;
    bool encodingUnknown = false;
    bool tooLarge = false;
    Format format;
    QStringList lines;
};

// Reads a file whole and splits it into lines; a file of more than maxBytes (when not 0) is not
// read. A missing file has no lines.
ReadResult read(const QString &path, qint64 maxBytes = 0);

// The same, for a file the program only reads.
inline ReadResult readText(const QString &path)
{
    return read(path);
}

} // namespace textlines
