// The sockets linked into the executable itself (tests, benchmarks, fuzzers): the makers are
// registered as the program starts, so the module is never looked for.

#include "common/network_module.h"
#include "net/net_makers.h"

namespace {

[[maybe_unused]] const bool registered = [] {
    networkmodule::provide(scan::ProbeLinkMakerName,
                           reinterpret_cast<QFunctionPointer>(&net::makeProbeLink));
    return true;
}();

} // namespace
