/*
 * Resolves file names against the executable's folder, or against a replacement folder held in one
 * function-local static that path() consults on every call.
 */
#include "common/program_folder.h"

#include <QCoreApplication>
#include <QDir>

namespace programfolder {

namespace {

QString &overrideFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString path()
{
    const QString &folder = overrideFolder();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

QString file(const QString &name)
{
    return QDir(path()).filePath(name);
}

// The old folder is copied before the body overwrites it, so nested overrides must end in reverse
// order.
ScopedOverride::ScopedOverride(const QString &folder) : m_previous(overrideFolder())
{
    overrideFolder() = folder;
}

ScopedOverride::~ScopedOverride()
{
    overrideFolder() = m_previous;
}

} // namespace programfolder
