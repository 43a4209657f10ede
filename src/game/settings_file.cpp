/*
 * Looks up and replaces key=value lines. A file is read whole, functions that work on plain lists
 * of lines pick or replace entries, and a rewrite puts the whole list back. Lookup and rewrite
 * both match keys through lineBelongsTo(), so a rewritten entry is found again by the next read.
 */
#include "game/settings_file.h"

#include "common/file_write.h"
#include "common/program_folder.h"
#include "common/text_lines.h"

#include <QFileInfo>

namespace settings {

namespace {

QString keyOf(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return textlines::trimSpaces(eq < 0 ? line : line.left(eq));
}

} // namespace

QString filePath()
{
    return programfolder::file(QStringLiteral("settings.ini"));
}

bool lineBelongsTo(const QString &line, const QString &keyName)
{
    return keyOf(line).toLower() == keyName.toLower();
}

QString lineValue(const QString &line)
{
    // Only the first "=" separates, so "LaunchWith = a=b" gives "a=b".
    const qsizetype first = line.indexOf(u'=');
    if (first < 0)
        return QString();
    return textlines::trimSpaces(line.mid(first + 1));
}

QString valueOf(const QStringList &lines, const QString &keyName)
{
    QString value;
    // The loop does not stop at a match, so that later lines win: "Key=1" followed by "key=" gives
    // an empty text.
    for (const QString &line : lines) {
        if (line.contains(u'=') && lineBelongsTo(line, keyName))
            value = lineValue(line);
    }
    return value;
}

QString readSetting(const QString &path, const QString &keyName)
{
    return valueOf(textlines::read(path).lines, keyName);
}

QString writtenKey(const QString &keyName)
{
    const QString lower = keyName.toLower();
    return lower == QLatin1String("user.ini") ? lower : keyName;
}

QStringList rewrittenLines(const QStringList &lines, const QString &keyName, const QString &path)
{
    const QString entry = writtenKey(keyName) + u'=' + path;
    QStringList result;
    result.reserve(lines.size());
    for (const QString &line : lines)
        result.append(lineBelongsTo(line, keyName) ? entry : line);
    return result;
}

bool rewriteSetting(const QString &file, const QString &keyName, const QString &path)
{
    const textlines::ReadResult old = textlines::read(file);
    // A link whose target is gone counts as existing but unreadable. It is let through with no
    // lines, and the write then creates the target.
    if (old.exists && !old.readable && !filewrite::isDanglingLink(file))
        return false;
    // Passing old.latin1 on keeps the file's encoding; a path with a character above 0xFF then
    // makes the write to a Latin-1 file fail, leaving it unchanged.
    return filewrite::writeLines(file, rewrittenLines(old.lines, keyName, path), old.latin1);
}

bool isUsable(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile() && info.size() != 0;
}

} // namespace settings
