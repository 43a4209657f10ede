/*
 * Runs a real inspircd on a loopback address of its own and provides a small line-based client to
 * play other users against it. The server object claims its address when constructed; start() then
 * writes a fresh configuration into a temporary folder and launches the process, and stop() ends
 * it. The client collects incoming lines through readyRead, and its waiting methods search them
 * while the event loop runs, so it makes progress only during such waits. Failures are returned as
 * false or an empty string, with the server's explanations gathered in output().
 */
#include "support/irc_server.h"

#include "support/server_process.h"

#include <QFile>
#include <QHostAddress>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>

namespace testsupport {

namespace {

// The PATH is searched first, then the system directories that an ordinary user's PATH often
// leaves out. The result is empty when neither has the program.
QString inspircdProgram()
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("inspircd"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("inspircd"),
                                                 {QStringLiteral("/usr/sbin"),
                                                  QStringLiteral("/usr/local/sbin"),
                                                  QStringLiteral("/sbin")});
    return program;
}

// inspircd 3: one client port, one open connect class without flood limits or connect
// throttling (tests reconnect many times a second from one address), no DNS, and one oper who may
// use every command.
QByteArray configText(const QString &address, int pingSeconds, const QString &network,
                      const QString &folder)
{
    // All six values go into one arg() call, which substitutes them in a single pass, so a "%1"
    // inside a folder name would not be expanded again. The numbers follow the argument order, not
    // the order in the text: %5 is the network and appears in the first line.
    const QString text =
        QStringLiteral(
            "<server name=\"%1\" description=\"Test server\" network=\"%5\">\n"
            "<admin name=\"Test\" nick=\"Test\" email=\"test@localhost\">\n"
            "<bind address=\"%2\" port=\"6667\" type=\"clients\">\n"
            "<connect allow=\"*\" timeout=\"30\" pingfreq=\"%3\" threshold=\"100000\"\n"
            "         commandrate=\"10000000\" fakelag=\"no\" hardsendq=\"16777216\"\n"
            "         softsendq=\"1048576\" recvq=\"1048576\" localmax=\"1000\" "
            "globalmax=\"1000\"\n"
            "         maxchans=\"100\" resolvehostnames=\"no\" useconnectban=\"no\"\n"
            "         useconnflood=\"no\" limit=\"5000\">\n"
            "<dns server=\"127.0.0.1\" timeout=\"1\">\n"
            "<pid file=\"%4/inspircd.pid\">\n"
            "<files motd=\"%4/motd.txt\">\n"
            "<performance clonesonconnect=\"no\" quietbursts=\"yes\" somaxconn=\"128\">\n"
            "<options syntaxhints=\"no\" announcets=\"yes\">\n"
            "<class name=\"tests\" commands=\"*\" privs=\"*\" usermodes=\"*\" chanmodes=\"*\">\n"
            "<type name=\"Tester\" classes=\"tests\">\n"
            "<oper name=\"%6\" password=\"%6\" host=\"*@*\" type=\"Tester\">\n")
            .arg(IrcServer::serverName(), address, QString::number(pingSeconds), folder, network,
                 IrcServer::operName());
    return text.toUtf8();
}

// The TLS listener beside the plain one: Debian's inspircd has GnuTLS's module.
QByteArray tlsConfigText(const QString &address, const QString &certificate, const QString &key)
{
    return QStringLiteral("<module name=\"ssl_gnutls\">\n"
                          "<sslprofile name=\"Clients\" provider=\"gnutls\" certfile=\"%1\"\n"
                          "            keyfile=\"%2\" dhfile=\"\" requestclientcert=\"no\">\n"
                          "<bind address=\"%3\" port=\"%4\" type=\"clients\" "
                          "sslprofile=\"Clients\">\n")
        .arg(certificate, key, address, QString::number(IrcServer::TlsPort))
        .toUtf8();
}

// A short write counts as failure too, so the server is not started on a configuration cut off
// halfway.
bool writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace

IrcServer::IrcServer(int hostByte, int pingSeconds, const QString &network)
    : m_hostByte(hostByte), m_pingSeconds(pingSeconds), m_network(network)
{
    // The claim may settle on another host byte than the one asked for, so tests must take the
    // address from address(). The lock is kept as a member to hold the claim for as long as this
    // object lives. Without a lock the constructor only notes the problem in the output.
    LoopbackClaim claim = claimLoopbackAddress(hostByte, Port);
    m_hostByte = claim.hostByte;
    m_lock = std::move(claim.lock);
    if (!m_lock)
        m_output += QStringLiteral("no free loopback address from 127.0.0.%1 on\n").arg(hostByte);
}

IrcServer::~IrcServer()
{
    stop();
}

QString IrcServer::address() const
{
    return QStringLiteral("127.0.0.%1").arg(m_hostByte);
}

QString IrcServer::clientAddress() const
{
    return QStringLiteral("127.0.0.%1").arg(m_hostByte + 100);
}

QString IrcServer::spareAddress() const
{
    return QStringLiteral("127.0.0.%1").arg(m_hostByte + 150);
}

QString IrcServer::serverName()
{
    return QStringLiteral("irc.test.local");
}

QString IrcServer::operName()
{
    return QStringLiteral("tester");
}

QString IrcServer::output() const
{
    // readAll() hands over each piece of output just once, so it has to be added to the stored
    // text, even from this const method.
    if (m_process)
        const_cast<IrcServer *>(this)->m_output += QString::fromLocal8Bit(m_process->readAll());
    return m_output;
}

bool IrcServer::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

bool IrcServer::writeConfig()
{
    const QString folder = m_dir.path();
    // The chain stops at the first part that fails. The TLS listener is added only when a
    // certificate has been set, so by default the server has the plain port alone.
    return m_dir.isValid() &&
           writeText(folder + QStringLiteral("/inspircd.conf"),
                     configText(address(), m_pingSeconds, m_network, folder) +
                         (m_tlsCertificate.isEmpty()
                              ? QByteArray()
                              : tlsConfigText(address(), m_tlsCertificate, m_tlsKey))) &&
           writeText(folder + QStringLiteral("/motd.txt"),
                     "Test server of the chat lobby tests.\n");
}

// Only stores the paths; they take effect when the next start() writes the configuration, so a
// running server is not changed.
void IrcServer::enableTls(const QString &certificateFile, const QString &keyFile)
{
    m_tlsCertificate = certificateFile;
    m_tlsKey = keyFile;
}

bool IrcServer::start(int timeoutMs)
{
    // Ends a process left from an earlier start, which would still hold the address and port; this
    // makes start() usable as a restart.
    stop();
    const QString program = inspircdProgram();
    if (program.isEmpty()) {
        m_output +=
            QStringLiteral("inspircd is not installed (scripts/deps.sh test installs it)\n");
        return false;
    }
    if (!writeConfig()) {
        m_output += QStringLiteral("could not write the server's configuration\n");
        return false;
    }

    // Foreground, no pid file; --runasroot lets it run in containers that test as root.
    m_process = startServerProcess(
        QStringLiteral("inspircd"), program,
        {QStringLiteral("--config"), m_dir.path() + QStringLiteral("/inspircd.conf"),
         QStringLiteral("--nofork"), QStringLiteral("--nopid"), QStringLiteral("--runasroot")},
        m_dir.path(), address(), Port, timeoutMs, m_output);
    return m_process != nullptr;
}

void IrcServer::stop()
{
    stopServerProcess(m_process, m_output);
}

IrcClient::IrcClient(const QString &bindAddress, QObject *parent)
    : QObject(parent), m_socket(new QTcpSocket(this))
{
    // Binding before connecting fixes the source address, which is how the server and other users
    // see this client's host. Port 0 leaves the port to the system.
    m_socket->bind(QHostAddress(bindAddress), 0);
    connect(m_socket, &QTcpSocket::readyRead, this, &IrcClient::readLines);
}

IrcClient::~IrcClient()
{
    m_socket->abort();
}

bool IrcClient::connectTo(const QString &serverAddress, quint16 port, int timeoutMs)
{
    m_socket->connectToHost(QHostAddress(serverAddress), port);
    // qWaitFor() processes events while it waits, which the asynchronous connect needs to
    // complete.
    return QTest::qWaitFor([this] { return m_socket->state() == QAbstractSocket::ConnectedState; },
                           timeoutMs);
}

bool IrcClient::registerAs(const QString &nick, int timeoutMs)
{
    send(QStringLiteral("NICK ") + nick);
    send(QStringLiteral("USER %1 0 * :%1").arg(nick));
    // 001 is the welcome that ends a successful registration. If the nick is refused it does not
    // arrive, and the result is false after the timeout.
    return !waitForLine(QStringLiteral(" 001 "), timeoutMs).isEmpty();
}

bool IrcClient::join(const QString &channel, int timeoutMs)
{
    send(QStringLiteral("JOIN ") + channel);
    // 366 ends the list of names sent after a join, so by then the client is in the channel and
    // the list has been received.
    return !waitForLine(QStringLiteral(" 366 "), timeoutMs).isEmpty();
}

void IrcClient::send(const QString &line)
{
    m_socket->write((line + QStringLiteral("\r\n")).toUtf8());
    // Pushes the data out now, as a test may not return to the event loop before it looks for the
    // effect.
    m_socket->flush();
}

void IrcClient::sendRaw(const QByteArray &bytes)
{
    m_socket->write(bytes);
    m_socket->flush();
}

bool IrcClient::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void IrcClient::disconnectNow()
{
    m_socket->abort();
}

// Each line is looked at once: m_next moves past the lines that do not match as well as the one
// found. With lines A, B and C, waiting for B leaves m_next at 2, so a later wait for A finds
// nothing. Waits must therefore follow the order in which the server sends. Lines that arrived
// before the call still count if no earlier wait has passed them, and a timeout gives an empty
// string.
QString IrcClient::waitForLine(const QString &contains, int timeoutMs)
{
    QString found;
    (void)QTest::qWaitFor(
        [&] {
            for (; m_next < m_lines.size(); ++m_next) {
                if (m_lines.at(m_next).contains(contains)) {
                    found = m_lines.at(m_next++);
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

void IrcClient::readLines()
{
    // TCP may split a line anywhere, so the unfinished tail is kept for the next call. From "PING
    // :a\r\nNI" the CR at index 7 completes "PING :a", the LF at 8 finds nothing new since start
    // is 8 as well, and "NI" stays behind.
    m_partial += m_socket->readAll();
    qsizetype start = 0;
    for (qsizetype i = 0; i < m_partial.size(); ++i) {
        const char c = m_partial.at(i);
        if (c != '\r' && c != '\n')
            continue;
        if (i > start) {
            const QString line = QString::fromUtf8(m_partial.mid(start, i - start));
            // Answering the server's pings keeps it from dropping the client as dead. The ping is
            // stored like any other line, so a test can wait for it.
            if (line.startsWith(QLatin1String("PING")))
                send(QString(line).replace(QLatin1String("PING"), QLatin1String("PONG")));
            m_lines.append(line);
        }
        start = i + 1;
    }
    // Done once after the loop, because removing text inside it would shift the indices i and
    // start.
    m_partial.remove(0, start);
}

} // namespace testsupport
