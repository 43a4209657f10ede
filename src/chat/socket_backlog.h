#pragma once

#include <QtGlobal>

namespace chat {

// Bytes the system has received on a connected socket that nobody has read yet; 0 when there
// are none or it cannot tell. The one call here that differs between Windows and the rest.
qint64 socketBacklog(qintptr descriptor);

} // namespace chat
