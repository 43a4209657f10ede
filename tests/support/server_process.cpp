/*
 * Claims loopback addresses for test servers and runs the server processes. A claim lasts as long
 * as its lock object, so the caller keeps that for as long as it uses the address.
 * startServerProcess hands over a process only once its port takes a connection, and
 * stopServerProcess ends it and empties the caller's pointer. Both append to the caller's output,
 * so the text of several runs gathers there.
 */
#include "support/server_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>
#include <QLockFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

LoopbackClaim claimLoopbackAddress(int firstByte, quint16 freePort)
{
    for (int byte = firstByte; byte <= 99; ++byte) {
        auto lock = std::make_unique<QLockFile>(
            QDir::temp().filePath(QStringLiteral("doodahrix-test-irc-127.0.0.%1.lock").arg(byte)));
        lock->setStaleLockTime(0); // stale only when its process is gone
        if (!lock->tryLock(0))
            continue;
        // A server of a fixture without the lock may listen there all the same.
        QTcpServer probe;
        // Port 0 skips this check, since listening on it would just pick some free port. The probe
        // closes when it goes out of scope, which leaves the port free for the server.
        if (freePort != 0 &&
            !probe.listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(byte)), freePort))
            continue;
        return {byte, std::move(lock)};
    }
    // Callers tell failure by the null lock, not by the byte, which is firstByte again.
    return {firstByte, nullptr};
}

std::unique_ptr<QProcess> startServerProcess(const QString &name, const QString &command,
                                             const QStringList &arguments, const QString &folder,
                                             const QString &address, quint16 port, int timeoutMs,
                                             QString &output)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setWorkingDirectory(folder);
    process->start(command, arguments);
    if (!process->waitForStarted(timeoutMs)) {
        output += QStringLiteral("%1 did not start: %2\n").arg(name, process->errorString());
        return nullptr;
    }

    // Counted from after the launch, so launch and port wait can each take up to timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(address), port);
        if (probe.waitForConnected(250)) {
            probe.abort();
            return process;
        }
        // The short wait also paces the loop when connections are refused at once. The state check
        // is needed because waitForFinished returns false for a process that has already ended.
        if (process->waitForFinished(50) || process->state() == QProcess::NotRunning) {
            output += QString::fromLocal8Bit(process->readAll());
            output += QStringLiteral("%1 ended before its port answered\n").arg(name);
            return nullptr;
        }
    }
    output += QStringLiteral("%1's port did not answer in time\n").arg(name);
    stopServerProcess(process, output);
    return nullptr;
}

void stopServerProcess(std::unique_ptr<QProcess> &process, QString &output)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(10000);
    }
    // Read after the end to catch the last output, and before the reset, which destroys the
    // buffer.
    output += QString::fromLocal8Bit(process->readAll());
    process.reset();
}

} // namespace testsupport
