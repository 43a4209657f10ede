#pragma once

#include "chat/chat_link.h"
#include "scan/probe_link.h"

// The sockets the module makes, one maker for each link interface of the layers below.
namespace net {

chat::ChatLink *makeChatLink(chat::ChatLink::Listener &listener, QObject *owner,
                             QTcpSocket *socket);
scan::ProbeLink *makeProbeLink(scan::ProbeLink::Listener &listener, QObject *owner, int sockets);

} // namespace net
