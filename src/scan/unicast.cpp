/*
 * Judges an address by its top octet: 1 to 223 pass.
 */
#include "scan/unicast.h"

namespace scan {

bool isUnicastTarget(quint32 ipv4)
{
    const quint32 top = ipv4 >> 24;
    return top != 0 && top < 224;
}

} // namespace scan
