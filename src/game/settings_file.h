#pragma once

#include "common/text_lines.h"

#include <QString>
#include <QStringList>

// settings.ini: key=value lines beside the executable.
//
// A line's key is the text before its first "=" (the whole line when there is none), and belongs
// to a key name when the two are equal ignoring case. Its value is the rest of the line after
// that "=", further "=" included (a password or a folder may hold one). The key is trimmed of
// every kind of white space and of a byte order mark, the value of spaces only, at both ends.
// The file may be stored in any encoding textlines reads, and a rewrite keeps it.
namespace settings {

// A larger file is no settings file: it is neither read nor rewritten.
inline constexpr qint64 MaxFileBytes = 1024 * 1024;

// What the player is told when settings.ini is over that size.
inline constexpr char TooLargeText[] = "Error: settings.ini was not read: it is larger than 1 MiB.";

// The path of settings.ini in the program's folder.
QString filePath(const QString &programFolder);

// True when the line belongs to the key name.
bool lineBelongsTo(const QString &line, const QString &keyName);

// The value of an entry line, trimmed of spaces.
QString lineValue(const QString &line);

// The value the lines give the key: the last line of the key that has an "=" decides, even when
// its value is empty; no such line gives an empty text.
QString valueOf(const QStringList &lines, const QString &keyName);

// The settings file read once, with the size limit: a missing, unreadable or too large file has
// no lines.
textlines::ReadResult readFile(const QString &path);

// How a rewrite writes the key: the user.ini key in lower case, any other as named.
QString writtenKey(const QString &keyName);

// A rewrite of the lines: every line of the key, with or without "=", becomes the written key,
// "=" and the path exactly as given; every other line stays as it is, in order. Without a line of
// the key, one is added after the last line that is not empty, so the path is still remembered.
QStringList rewrittenLines(const QStringList &lines, const QString &keyName, const QString &path);

// A rewrite of the file, written whole and atomically in the encoding, mark and line end it
// was read in. A missing file, or the one a link to a file that has gone names, is created with
// the key's line; a file that exists but cannot be read, or is too large, is left alone. False
// when nothing was written.
bool rewriteSetting(const QString &file, const QString &keyName, const QString &path);

// A path is usable when it names an existing file that is not empty.
bool isUsable(const QString &path);

} // namespace settings
