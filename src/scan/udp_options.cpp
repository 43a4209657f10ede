/*
 * Clears SO_BROADCAST on the socket's native descriptor, through the system's own setsockopt().
 */
#include "scan/udp_options.h"

#include <QUdpSocket>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace scan {

bool turnOffBroadcast(QUdpSocket &socket)
{
    // The descriptor is -1 until the socket has been opened, so this must be called after binding.
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0)
        return false;
#ifdef Q_OS_WIN
    const BOOL off = FALSE;
    return ::setsockopt(static_cast<SOCKET>(descriptor), SOL_SOCKET, SO_BROADCAST,
                        reinterpret_cast<const char *>(&off), sizeof off) == 0;
#else
    const int off = 0;
    return ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_BROADCAST, &off, sizeof off) ==
           0;
#endif
}

} // namespace scan
