#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class QLockFile;
class QProcess;

namespace scantest {

// Debian's ircd-hybrid on port 6667 of a loopback address of its own, for the length of a test,
// with its own flood control as it ships: a burst, then the rest of a client's lines queued and
// parsed a few a second. The network is called "AfterNET", so its welcome opens the program's
// lobby; identd lookups and connect throttling are off. It refuses to run as root, so a root
// test runs it as the system's "irc" user.
//
// The address, 127.0.0.hostByte, is held through the same lock files as testsupport::IrcServer's;
// the next free byte is taken when another process holds it.
class HybridIrcServer {
public:
    explicit HybridIrcServer(int hostByte);
    ~HybridIrcServer(); // stops the server
    HybridIrcServer(const HybridIrcServer &) = delete;
    HybridIrcServer &operator=(const HybridIrcServer &) = delete;

    // The program, or empty when ircd-hybrid is not installed.
    static QString program();

    // Starts the server and waits until its port answers; false (see output()) when it did not.
    bool start(int timeoutMs = 15000);
    // Stops the server by its process id and waits for it to end.
    void stop();

    QString address() const;
    // Everything the server printed, for failure messages.
    QString output() const;

private:
    int m_hostByte;
    std::unique_ptr<QLockFile> m_lock;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_output;
};

} // namespace scantest
