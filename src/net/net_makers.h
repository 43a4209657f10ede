#pragma once

#include "scan/probe_link.h"

// The sockets the module makes, one maker for each link interface of the layers below.
namespace net {

scan::ProbeLink *makeProbeLink(scan::ProbeLink::Listener &listener, QObject *owner, int sockets);

} // namespace net
