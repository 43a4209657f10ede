/*
 * Sets an environment variable just where it is unset and reports so, telling the caller whether
 * to remove it later.
 */
#include "app/paint_transport.h"

#include <QByteArray>
#include <QtGlobal>

bool preferSocketPaints()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        return false;
    return qputenv("QT_XCB_NO_MITSHM", QByteArray("1"));
#else
    return false;
#endif
}

void forgetSocketPaintsChoice()
{
    qunsetenv("QT_XCB_NO_MITSHM");
}
