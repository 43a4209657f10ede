// The module's entry points, found by name when the program loads it (common/network_module.h).

#include "net/net_makers.h"

#include <QtGlobal>

#include <string_view>
#include <type_traits>

extern "C" {

Q_DECL_EXPORT scan::ProbeLink *doodahrixProbeLink(scan::ProbeLink::Listener &listener,
                                                  QObject *owner, int sockets)
{
    return net::makeProbeLink(listener, owner, sockets);
}

} // extern "C"

// The program asks for these by name and calls them as its maker types: a mismatch here would
// otherwise show only when the module is loaded.
static_assert(std::string_view(scan::ProbeLinkMakerName) == "doodahrixProbeLink");
static_assert(std::is_same_v<decltype(&doodahrixProbeLink), scan::ProbeLinkMaker>);
