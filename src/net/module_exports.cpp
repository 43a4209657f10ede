// The module's entry points, found by name when the program loads it (common/network_module.h).

#include "net/net_makers.h"

#include <QtGlobal>

extern "C" {

Q_DECL_EXPORT chat::ChatLink *doodahrixChatLink(chat::ChatLink::Listener &listener, QObject *owner,
                                                QTcpSocket *socket)
{
    return net::makeChatLink(listener, owner, socket);
}

} // extern "C"

// The names the program asks for are the ones exported here.
static_assert(sizeof(chat::ChatLinkMakerName) == sizeof("doodahrixChatLink"));
