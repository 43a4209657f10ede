/*
 * Asks Qt for the folder, so the application object must exist first.
 */
#include "common/program_folder.h"

#include <QCoreApplication>

namespace programfolder {

QString path()
{
    return QCoreApplication::applicationDirPath();
}

} // namespace programfolder
