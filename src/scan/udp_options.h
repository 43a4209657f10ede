#pragma once

class QUdpSocket;

namespace scan {

// Takes back the broadcast permission Qt gives every UDP socket it binds, so that no address a
// chat server names can make a query reach a whole network. False when the system refused.
bool turnOffBroadcast(QUdpSocket &socket);

} // namespace scan
