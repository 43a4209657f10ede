#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class QLockFile;
class QProcess;
class QTcpSocket;

namespace testsupport {

// A real IRC server, Debian's inspircd, on a loopback address of its own for the length of a
// test. The program's chat port is fixed at 6667, so servers keep apart by address: each test
// executable names its own last byte (127.0.0.hostByte, 1 to 99; taken so far: 63 by the chat lobby
// tests' server of another network, 61 by the chat lobby tests, 62 by the fixture's own; the chat
// benchmark's server is 127.0.0.201). The fixture owns 127.0.0.x, 127.0.0.(x + 100) and 127.0.0.(x
// + 150) through a lock file for its whole life; when another process (another build folder running
// the same tests) holds them, or a server already listens there, it takes the next free byte
// instead.
//
// The server calls its network by the name given, "AfterNET" unless told (the welcome then reads
// "Welcome to the AfterNET IRC Network"), looks up no host names, pings every pingSeconds and never
// throttles reconnects.
class IrcServer {
public:
    static constexpr quint16 Port = 6667;
    static constexpr quint16 TlsPort = 6697;

    explicit IrcServer(int hostByte, int pingSeconds = 2,
                       const QString &network = QStringLiteral("AfterNET"));
    ~IrcServer(); // stops the server
    IrcServer(const IrcServer &) = delete;
    IrcServer &operator=(const IrcServer &) = delete;

    // From the next start on, the server also takes TLS connections on TlsPort, showing this
    // certificate (PEM files).
    void enableTls(const QString &certificateFile, const QString &keyFile);

    // Starts the server and waits until its port answers; false (see output()) when it did not.
    bool start(int timeoutMs = 15000);
    // Stops the server by its process id and waits for it to end.
    void stop();
    bool isRunning() const;

    // 127.0.0.hostByte, where the server listens.
    QString address() const;
    // 127.0.0.(x + 100): a second player connects from here so its WHO host differs.
    QString clientAddress() const;
    // 127.0.0.(x + 150): free for a test's own listener, or for a port where nobody listens.
    QString spareAddress() const;
    // The server's own name, the prefix of its numeric replies.
    static QString serverName();
    // An oper of every command (KILL, GLINE, ...): "OPER " + operName() + " " + operName().
    static QString operName();
    // Everything the server printed, for failure messages.
    QString output() const;

private:
    bool writeConfig();

    int m_hostByte;
    int m_pingSeconds;
    QString m_network;
    QString m_tlsCertificate;
    QString m_tlsKey;
    std::unique_ptr<QLockFile> m_lock;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_output;
};

// A scripted IRC client that plays the other player: a few protocol lines over a TCP socket
// bound to its own loopback address. It answers the server's PINGs by itself.
class IrcClient : public QObject {
    Q_OBJECT

public:
    explicit IrcClient(const QString &bindAddress, QObject *parent = nullptr);
    ~IrcClient() override;

    bool connectTo(const QString &serverAddress, quint16 port = IrcServer::Port,
                   int timeoutMs = 5000);
    // NICK and USER, then waits for the welcome.
    bool registerAs(const QString &nick, int timeoutMs = 5000);
    // JOIN, then waits for the end of the channel's names.
    bool join(const QString &channel, int timeoutMs = 5000);
    // Sends one line; CR LF is added.
    void send(const QString &line);
    // Sends bytes as they are, line ends included.
    void sendRaw(const QByteArray &bytes);
    bool isConnected() const;
    void disconnectNow();

    // Waits until a line not yet matched contains the text and returns it; an empty text on
    // time-out. Lines before the match count as seen, so waits in a row read the stream in order.
    QString waitForLine(const QString &contains, int timeoutMs = 5000);
    // Every line received so far, without line ends.
    const QStringList &lines() const { return m_lines; }

private:
    void readLines();

    QTcpSocket *m_socket = nullptr;
    QByteArray m_partial;
    QStringList m_lines;
    qsizetype m_next = 0;
};

// A fixture base for a suite whose tests share one IrcServer(HostByte): started before the first
// test, stopped after the last. A test that stops it has it back through ensureServerRunning().
template <int HostByte, typename Base = ::testing::Test> class SuiteIrcServerTest : public Base {
public:
    static void SetUpTestSuite()
    {
        server = new IrcServer(HostByte);
        ASSERT_TRUE(server->start()) << server->output().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete server; // stops it
        server = nullptr;
    }

protected:
    // Starts the server again when it is not running; false (see output()) when it did not start.
    static bool ensureServerRunning() { return server->isRunning() || server->start(); }

    static inline IrcServer *server = nullptr;
};

} // namespace testsupport
