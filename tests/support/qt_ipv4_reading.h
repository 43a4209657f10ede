#pragma once

#include <QHostAddress>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace testsupport {

// The IPv4 address Qt's host address gives for a text: the sockets' own reading, which the scan
// took before it read addresses itself, and what its reading is checked against.
inline std::optional<quint32> qtIpv4Reading(const QString &text)
{
    const QHostAddress address(text);
    if (address.isNull())
        return std::nullopt;
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? std::optional<quint32>(ipv4) : std::nullopt;
}

} // namespace testsupport
