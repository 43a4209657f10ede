#pragma once

#include <QString>

// The program's own folder, where settings.ini and ips.txt live: the executable's folder, whatever
// the working directory. main() hands it to the window, which hands it to its owners.
namespace programfolder {

QString path();

} // namespace programfolder
