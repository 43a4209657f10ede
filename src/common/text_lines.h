#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Text files of the program and of the game, read and written as lines.
//
// Reading: a line ends at CR LF, at a lone CR or at a lone LF; the last line needs no line end,
// so "a\r\nb" and "a\r\nb\r\n" both hold the lines "a" and "b". Writing: every line is followed
// by CR LF, and a whole-file write adds one more CR LF at the end.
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

// Splits file content into its lines. The whole content decides the encoding, as decode() does,
// so that a file is written back in the encoding it was read in.
QStringList split(const QByteArray &content);

// What a whole-file write of these lines puts on disk: CR LF after each line, one more at the end,
// in UTF-8, or in Latin-1 for a file that was read as Latin-1.
QByteArray wholeFile(const QStringList &lines, bool latin1 = false);

// The result of reading a file: readable is false when the file exists but could not be read,
// or is UTF-16 (it begins with a byte order mark), so that callers never overwrite a file they
// could not read as lines.
struct ReadResult {
    bool exists = false;
    bool readable = false;
    bool latin1 = false;
    QStringList lines;
};

// Reads a file whole and splits it into lines. A missing file has no lines.
ReadResult read(const QString &path);

// The same for a file the program only reads and never writes back: UTF-16 with its byte order
// mark, as Windows' editors save "Unicode", is read as well.
ReadResult readText(const QString &path);

} // namespace textlines
