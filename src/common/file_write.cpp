#include "common/file_write.h"

#include "common/file_owner.h"
#include "common/text_lines.h"

#include <QFileInfo>
#include <QSaveFile>

namespace filewrite {

QString writeTarget(const QString &path)
{
    // Links to links are followed too; a loop of links ends the search.
    QString target = path;
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(target);
        if (!info.isSymbolicLink())
            return target;
        target = info.symLinkTarget();
    }
    return QString();
}

bool isDanglingLink(const QString &path)
{
    if (!QFileInfo(path).isSymbolicLink())
        return false;
    const QString target = writeTarget(path);
    return !target.isEmpty() && !QFileInfo::exists(target);
}

bool replaceWhole(const QString &path, const QByteArray &bytes)
{
    const QString target = writeTarget(path);
    if (target.isEmpty())
        return false;
    const QFileInfo existing(target);
    // The rename below would replace even a read-only file; a file the player made read-only
    // stays as it is, also for root, whom the bits do not stop.
    if (existing.exists() && (!existing.isFile() || !existing.isWritable() ||
                              !existing.permissions().testFlag(QFileDevice::WriteOwner)))
        return false;

    QSaveFile file(target);
    // Unbuffered, so a write the disk cannot take fails here: commit() reports success even when
    // flushing its buffer fell short, and would put a cut-off file in place of the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (existing.exists())
        keepModeAndOwner(target, file);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool writeLines(const QString &path, const QStringList &lines, const textlines::Format &format)
{
    const std::optional<QByteArray> bytes = textlines::wholeFile(lines, format);
    return bytes && replaceWhole(path, *bytes);
}

} // namespace filewrite
