#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;
class QProcess;

namespace testsupport {

// A loopback address 127.0.0.hostByte held for a test's chat server through a lock file that
// every such fixture shares, so servers of tests running at once never meet.
struct LoopbackClaim {
    int hostByte = 0;
    std::unique_ptr<QLockFile> lock; // null when no address was free
};

// The first address from 127.0.0.firstByte to 127.0.0.99 whose lock no other process holds and,
// when freePort is given, where nobody listens on that port yet.
LoopbackClaim claimLoopbackAddress(int firstByte, quint16 freePort = 0);

// Starts a server program in folder, its output merged, and waits until address:port takes a
// connection, noticing at once a server that gave up (its port taken, a bad setting). Null when
// it did not come up; why, and what it printed, are added to output under its name.
std::unique_ptr<QProcess> startServerProcess(const QString &name, const QString &command,
                                             const QStringList &arguments, const QString &folder,
                                             const QString &address, quint16 port, int timeoutMs,
                                             QString &output);

// Kills the server when it still runs, waits for it to end, and adds what it printed to output.
void stopServerProcess(std::unique_ptr<QProcess> &process, QString &output);

} // namespace testsupport
