#pragma once

#include <QtGlobal>

namespace scan {

// True when an IPv4 address names one host a probe may go to: not "this network" (0.0.0.0/8),
// not multicast (224.0.0.0/4), not the reserved block with the limited broadcast (240.0.0.0/4).
bool isUnicastTarget(quint32 ipv4);

} // namespace scan
