/*
 * Runs the installed ircd-hybrid as a child process on a loopback address claimed for this object.
 * The constructor takes the address and its lock; start then writes the configuration and the
 * message of the day into a temporary folder, launches the server and waits for its port. Failures
 * along the way are noted in m_output, together with what the server prints, and the text builds
 * up over restarts.
 */
#include "hybrid_irc_server.h"

#include "support/server_process.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace scantest {

namespace {

// One client port and one class for everyone; the flood control is the server's own.
QByteArray configText(const QString &address, const QString &folder)
{
    // Both places are filled in one pass, %1 with the address to listen on and %2 with the folder
    // of the motd file, so a percent sign in the folder's path is not taken for a place.
    return QStringLiteral(
               "serverinfo {\n"
               "    name = \"irc.hybrid.test\"; sid = \"0HY\"; description = \"Test server\";\n"
               "    network_name = \"AfterNET\"; network_description = \"Test\"; hub = no;\n"
               "    default_max_clients = 512;\n"
               "};\n"
               "admin { name = \"Test\"; description = \"Test\"; email = \"<test@localhost>\"; };\n"
               "class {\n"
               "    name = \"users\"; ping_time = 90 seconds; number_per_ip_local = 10;\n"
               "    number_per_ip_global = 10; max_number = 1000; sendq = 1 megabyte;\n"
               "    recvq = 2560 bytes;\n"
               "};\n"
               "listen { host = \"%1\"; port = 6667; };\n"
               "auth { user = \"*@*\"; class = \"users\"; };\n"
               "channel { default_join_flood_count = 0; };\n"
               "general { disable_auth = yes; throttle_count = 1000; throttle_time = 0; };\n"
               "motd { mask = \"*\"; file = \"%2/motd\"; };\n")
        .arg(address, folder)
        .toUtf8();
}

bool writeText(const QString &path, const QByteArray &bytes)
{
    // Others may read the file because, in a root test, the server runs as "irc" and does not own
    // it.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

} // namespace

HybridIrcServer::HybridIrcServer(int hostByte) : m_hostByte(hostByte)
{
    // Claimed once and held until destruction, so address() is settled before start and stays the
    // same over restarts.
    testsupport::LoopbackClaim claim = testsupport::claimLoopbackAddress(hostByte, 6667);
    m_hostByte = claim.hostByte;
    m_lock = std::move(claim.lock);
    // The constructor only notes a failed claim; start checks the lock and returns false.
    if (!m_lock)
        m_output += QStringLiteral("no free loopback address from 127.0.0.%1 on\n").arg(hostByte);
}

HybridIrcServer::~HybridIrcServer()
{
    stop();
}

QString HybridIrcServer::program()
{
    QString found = QStandardPaths::findExecutable(QStringLiteral("ircd-hybrid"));
    // An ordinary user's PATH often leaves out /usr/sbin, so it is searched second.
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QStringLiteral("ircd-hybrid"),
                                               {QStringLiteral("/usr/sbin")});
    return found;
}

QString HybridIrcServer::address() const
{
    return QStringLiteral("127.0.0.%1").arg(m_hostByte);
}

QString HybridIrcServer::output() const
{
    // readAll takes the text out of the process, so it is added to m_output; otherwise a second
    // call would lose what the first returned.
    if (m_process)
        const_cast<HybridIrcServer *>(this)->m_output +=
            QString::fromLocal8Bit(m_process->readAll());
    return m_output;
}

bool HybridIrcServer::start(int timeoutMs)
{
    // A server left from an earlier start would still hold the port.
    stop();
    const QString ircd = program();
    if (ircd.isEmpty() || !m_lock || !m_dir.isValid()) {
        m_output += QStringLiteral("ircd-hybrid is not installed, or no address or folder\n");
        return false;
    }
    // A temporary folder opens to its owner alone, so without the wider rights "irc" could not
    // reach even its configuration.
    const QString folder = m_dir.path();
    // The server, when it runs as "irc", writes its pid and log here.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                      QFileDevice::WriteOther | QFileDevice::ExeOther);
    if (!writeText(folder + QStringLiteral("/ircd.conf"), configText(address(), folder)) ||
        !writeText(folder + QStringLiteral("/motd"), "Test server of the lobby scan tests.\n")) {
        m_output += QStringLiteral("could not write the server's configuration\n");
        return false;
    }

    // In the foreground the server stays the process that was started, which stop needs in order
    // to end it.
    QStringList arguments = {
        QStringLiteral("-configfile"),        folder + QStringLiteral("/ircd.conf"),
        QStringLiteral("-foreground"),        QStringLiteral("-pidfile"),
        folder + QStringLiteral("/ircd.pid"), QStringLiteral("-logfile"),
        folder + QStringLiteral("/ircd.log")};
    QString command = ircd;
    // As root the command becomes setpriv with its own options, then the server's path, then the
    // server's arguments; the path has to stand between the two sets.
    if (geteuid() == 0) {
        // setpriv replaces itself with the server, so the process id stays the server's.
        arguments = QStringList{QStringLiteral("--reuid=irc"), QStringLiteral("--regid=irc"),
                                QStringLiteral("--clear-groups"), ircd} +
                    arguments;
        command = QStringLiteral("setpriv");
    }
    m_process = testsupport::startServerProcess(QStringLiteral("ircd-hybrid"), command, arguments,
                                                folder, address(), 6667, timeoutMs, m_output);
    return m_process != nullptr;
}

void HybridIrcServer::stop()
{
    testsupport::stopServerProcess(m_process, m_output);
}

} // namespace scantest
