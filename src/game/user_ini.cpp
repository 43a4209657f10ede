#include "user_ini.h"

#include "app/text_lines.h"
#include "game/file_write.h"

namespace userini {

bool isAddressLine(const QString &line)
{
    const qsizetype firstSpace = line.indexOf(u' ');
    if (firstSpace < 0)
        return false;
    const qsizetype secondSpace = line.indexOf(u' ', firstSpace + 1);
    const QStringView first = QStringView(line).left(firstSpace);
    const QStringView second =
        QStringView(line).mid(firstSpace + 1, secondSpace < 0 ? -1 : secondSpace - firstSpace - 1);
    return first.compare(QLatin1String("sets"), Qt::CaseInsensitive) == 0 &&
           second.startsWith(QLatin1String("address_"), Qt::CaseInsensitive);
}

QString addressLine(int n, const QString &address)
{
    return QLatin1String("sets address_") + QString::number(n) + u' ' + address;
}

QStringList updatedLines(const QStringList &oldLines, const QStringList &addresses)
{
    QStringList lines;
    for (const QString &line : oldLines) {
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
    if (old.exists && !old.readable && !filewrite::isDanglingLink(path))
        return UpdateResult::NotReadable;
    if (!filewrite::writeLines(path, updatedLines(old.lines, addresses), old.latin1))
        return UpdateResult::NotWritten;
    return UpdateResult::Updated;
}

} // namespace userini
