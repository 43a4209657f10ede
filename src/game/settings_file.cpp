#include "game/settings_file.h"

#include "common/file_write.h"
#include "common/text_lines.h"

#include <QDir>
#include <QFileInfo>

namespace settings {

namespace {

// A byte order mark that a file's first line still begins with is no part of its key.
bool isKeyPadding(QChar c)
{
    return c.isSpace() || c == QChar(0xFEFF);
}

QStringView keyOf(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    QStringView key = QStringView(line).left(eq < 0 ? line.size() : eq);
    while (!key.isEmpty() && isKeyPadding(key.front()))
        key = key.sliced(1);
    while (!key.isEmpty() && isKeyPadding(key.back()))
        key.chop(1);
    return key;
}

} // namespace

QString filePath(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("settings.ini"));
}

bool lineBelongsTo(const QString &line, const QString &keyName)
{
    return keyOf(line).compare(keyName, Qt::CaseInsensitive) == 0;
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

textlines::ReadResult readFile(const QString &path)
{
    return textlines::read(path, MaxFileBytes);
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
    result.reserve(lines.size() + 1);
    bool replaced = false;
    for (const QString &line : lines) {
        const bool belongs = lineBelongsTo(line, keyName);
        result.append(belongs ? entry : line);
        replaced = replaced || belongs;
    }
    if (!replaced) {
        // After the last line that holds anything, ahead of the empty lines earlier rewrites left.
        qsizetype at = result.size();
        while (at > 0 && result.at(at - 1).isEmpty())
            --at;
        result.insert(at, entry);
    }
    return result;
}

bool rewriteSetting(const QString &file, const QString &keyName, const QString &path)
{
    const textlines::ReadResult old = readFile(file);
    if (old.exists && !old.readable && !filewrite::isDanglingLink(file))
        return false;
    return filewrite::writeLines(file, rewrittenLines(old.lines, keyName, path), old.format);
}

bool isUsable(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile() && info.size() != 0;
}

} // namespace settings
