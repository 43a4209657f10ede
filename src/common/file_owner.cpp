#include "common/file_owner.h"

#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace filewrite {

void keepModeAndOwner(const QString &oldFile, QFileDevice &newFile)
{
#ifdef Q_OS_WIN
    // The read-only attribute is all of a file's mode that Qt's bits carry here.
    newFile.setPermissions(QFileInfo(oldFile).permissions());
#else
    struct stat old = {};
    const QByteArray name = QFile::encodeName(oldFile);
    if (::stat(name.constData(), &old) != 0)
        return;
    const int fd = newFile.handle();
    // Owner and group first: changing them clears the set-user and set-group bits.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        // Only root may give a file away; a user may still keep a group they belong to.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    (void)::fchmod(fd, old.st_mode & 07777);
#endif
}

} // namespace filewrite
