// Address text from ips.txt or a lobby player's host, any bytes, through the scan's IPv4 reading.
// Invariants: it reads every text as Qt's host address does (the sockets' own reading, which the
// scan used before it read addresses itself), and an address it reads is written back as text
// that reads as the same address.

#include "scan/ipv4_text.h"
#include "support/qt_ipv4_reading.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Both as the bytes of a UTF-8 file and one character a byte, so text with characters past
    // ASCII and text with zero or control characters both come up.
    const auto bytes = reinterpret_cast<const char *>(data);
    const auto length = static_cast<qsizetype>(size);
    for (const QString &text :
         {QString::fromUtf8(bytes, length), QString::fromLatin1(bytes, length)}) {
        const std::optional<quint32> read = scan::ipv4FromText(text);
        if (read != testsupport::qtIpv4Reading(text))
            fail("the text reads as another address than the sockets read it");
        if (read && scan::ipv4FromText(scan::ipv4Text(*read)) != read)
            fail("an address written as text reads back as another");
    }
    return 0;
}
