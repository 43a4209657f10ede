#pragma once

#include <QFileDevice>
#include <QString>

namespace filewrite {

// Gives the open new file that is to replace the one at the path the old file's whole mode, and
// where this process may, its owner and group: a rewrite run by another user, root included,
// leaves the player's file as theirs. The one call here that differs between Windows and the rest.
void keepModeAndOwner(const QString &oldFile, QFileDevice &newFile);

} // namespace filewrite
