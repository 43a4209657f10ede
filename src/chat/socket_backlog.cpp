/*
 * Asks the system through FIONREAD how many bytes wait unread on a socket, without reading them; a
 * negative descriptor or a failed call gives 0.
 */
#include "chat/socket_backlog.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/ioctl.h>
#endif

namespace chat {

qint64 socketBacklog(qintptr descriptor)
{
    if (descriptor < 0)
        return 0;
#ifdef Q_OS_WIN
    u_long waiting = 0;
    return ioctlsocket(static_cast<SOCKET>(descriptor), FIONREAD, &waiting) == 0
               ? static_cast<qint64>(waiting)
               : 0;
#else
    int waiting = 0;
    return ::ioctl(static_cast<int>(descriptor), FIONREAD, &waiting) == 0 ? waiting : 0;
#endif
}

} // namespace chat
