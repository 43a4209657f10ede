#pragma once

#include <QString>
#include <QStringList>

// settings.ini: key=value lines beside the executable.
//
// A line's key is the text before its first "=" (the whole line when there is none), and belongs
// to a key name when the two are equal ignoring case. Its value is the rest of the line after
// that "=", further "=" included (a password or a folder may hold one). Key and value are both
// trimmed of spaces, and only spaces, at both ends.
namespace settings {

// The path of settings.ini in the program's folder.
QString filePath();

// True when the line belongs to the key name.
bool lineBelongsTo(const QString &line, const QString &keyName);

// The value of an entry line, trimmed of spaces.
QString lineValue(const QString &line);

// The value the lines give the key: the last line of the key that has an "=" decides, even when
// its value is empty; no such line gives an empty text.
QString valueOf(const QStringList &lines, const QString &keyName);

// ReadSetting over a file: a missing or unreadable file has no lines.
QString readSetting(const QString &path, const QString &keyName);

// How a rewrite writes the key: the user.ini key in lower case, any other as named.
QString writtenKey(const QString &keyName);

// RewriteSetting over lines: every line of the key, with or without "=", becomes the written key,
// "=" and the path exactly as given; every other line stays as it is, in order. No line is added,
// so a path can only be remembered for a key that already has a line.
QStringList rewrittenLines(const QStringList &lines, const QString &keyName, const QString &path);

// RewriteSetting over a file, written whole and atomically. A missing file, or the one a link to
// a file that has gone names, is created holding one empty line; a file that exists but cannot
// be read is left alone. False when nothing was written.
bool rewriteSetting(const QString &file, const QString &keyName, const QString &path);

// A path is usable when it names an existing file that is not empty.
bool isUsable(const QString &path);

} // namespace settings
