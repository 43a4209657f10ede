#pragma once

#include "common/text_lines.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Whole-file writes of the player's files (settings.ini, the game's user.ini).
//
// A write never leaves a half-written file: the new content goes to a file beside the old one,
// which replaces it only once it is complete, so a crash or a full disk leaves the old file whole.
namespace filewrite {

// The file a write to the path updates: a symbolic link is followed to the file it points to, so
// the link itself stays. An empty text for a chain of links that never ends.
QString writeTarget(const QString &path);

// True for a symbolic link, or a chain of them, that ends at a name where nothing is: a write
// through it creates the file the link names, as for any missing file.
bool isDanglingLink(const QString &path);

// Replaces the file's content with the bytes, keeping the file's mode and owner; creates the file
// when it does not exist. False, with the old file untouched, when it could not be written
// (no write permission for its owner, whoever runs the program; no such folder; disk full).
bool replaceWhole(const QString &path, const QByteArray &bytes);

// Writes the lines as a whole text file (textlines::wholeFile) in the format given. False, writing
// nothing, when a line holds a character the format's encoding cannot store.
bool writeLines(const QString &path, const QStringList &lines, const textlines::Format &format);

} // namespace filewrite
