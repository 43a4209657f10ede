// The module's entry points, found by name when the program loads it (common/network_module.h).

#include "net/net_makers.h"

#include <QtGlobal>

extern "C" {

Q_DECL_EXPORT chat::ChatLink *doodahrixChatLink(chat::ChatLink::Listener &listener, QObject *owner,
                                                QTcpSocket *socket)
{
    return net::makeChatLink(listener, owner, socket);
}

Q_DECL_EXPORT scan::ProbeLink *doodahrixProbeLink(scan::ProbeLink::Listener &listener,
                                                  QObject *owner, int sockets)
{
    return net::makeProbeLink(listener, owner, sockets);
}

} // extern "C"

// The names the program asks for are the ones exported here.
static_assert(sizeof(chat::ChatLinkMakerName) == sizeof("doodahrixChatLink"));
static_assert(sizeof(scan::ProbeLinkMakerName) == sizeof("doodahrixProbeLink"));
