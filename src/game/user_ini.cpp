#include "game/user_ini.h"

#include "common/file_write.h"
#include "common/text_lines.h"

namespace userini {

namespace {

// Case is ignored for ASCII letters only: the long s "\u017f" is no "s" in the game's file,
// although Unicode folds it to one.
bool isKeyword(QStringView text, QLatin1String keyword)
{
    // Equal sizes are required first, as the loop indexes both texts by the same position.
    if (text.size() != keyword.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Only the text is lowered, so the keyword must be given in lower case.
        const char16_t lower = (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
        if (lower != char16_t(keyword.at(i).unicode()))
            return false;
    }
    return true;
}

} // namespace

bool isAddressLine(const QString &line)
{
    const qsizetype firstSpace = line.indexOf(u' ');
    if (firstSpace < 0)
        return false;
    const qsizetype secondSpace = line.indexOf(u' ', firstSpace + 1);
    const QStringView first = QStringView(line).left(firstSpace);
    // In "sets address_3 host" the spaces are at 4 and 14, so 14 - 4 - 1 = 9 characters are taken.
    // Without a second space, -1 takes the rest of the line.
    const QStringView second =
        QStringView(line).mid(firstSpace + 1, secondSpace < 0 ? -1 : secondSpace - firstSpace - 1);
    const QLatin1String prefix("address_");
    // Only the prefix is compared, so any number may follow it; a shorter word fails on its size.
    return isKeyword(first, QLatin1String("sets")) &&
           isKeyword(second.left(qMin(second.size(), prefix.size())), prefix);
}

QString addressLine(int n, const QString &address)
{
    return QLatin1String("sets address_") + QString::number(n) + u' ' + address;
}

QStringList updatedLines(const QStringList &oldLines, const QStringList &addresses)
{
    QStringList lines;
    for (const QString &line : oldLines) {
        // Empty lines go too, or the extra line end that each whole-file write adds would pile up
        // with every update.
        if (!line.isEmpty() && !isAddressLine(line))
            lines.append(line);
    }
    for (int n = 0; n < addresses.size(); ++n)
        lines.append(addressLine(n, addresses.at(n)));
    return lines;
}

bool hasUserIniName(const QString &path)
{
    return path.size() >= 8 && path.right(8).toLower() == QLatin1String("user.ini");
}

UpdateResult updateFile(const QString &path, const QStringList &addresses)
{
    const textlines::ReadResult old = textlines::read(path);
    if (old.encodingUnknown)
        return UpdateResult::EncodingUnknown;
    if (old.exists && !old.readable && !filewrite::isDanglingLink(path))
        return UpdateResult::NotReadable;
    if (!filewrite::writeLines(path, updatedLines(old.lines, addresses), old.format))
        return UpdateResult::NotWritten;
    return UpdateResult::Updated;
}

} // namespace userini
