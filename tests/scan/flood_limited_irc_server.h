#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;
class QTcpServer;
class QTcpSocket;
class QTimer;

namespace scantest {

// A small IRC server that keeps the flood rule of ircu, the server family of the AfterNET
// network, for a lobby of simulated players. Each client's short lines are parsed five at once,
// then one every 2 s (ircu adds 2 s to a client's clock for every line, 1 s more for every 120
// bytes after its command, and parses while that clock is less than 10 s ahead); a client with more
// than 1024 bytes waiting unparsed is dropped with "ERROR :Closing Link: nick[host] (Excess
// Flood)", as ircu does with its default settings.
//
// It answers registration (NICK and USER) with a 001 that opens the program's lobby, JOIN and
// NAMES of #skirmora with 353 lines and a 366, WHO #skirmora with one 352 a member and a 315, WHO
// of a nickname with its 352 when there is one and a 315, and PING with a PONG. Every other line
// is parsed and ignored. It sends no PING of its own. The members of #skirmora are the simulated
// players, then the clients that joined.
//
// It listens on port 6667 of 127.0.0.hostByte, the program's chat port; the address is held
// through the same lock files as testsupport::IrcServer's, so the two never meet, and the next
// free byte is taken when another process holds it.
class FloodLimitedIrcServer : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 Port = 6667;
    static constexpr int BurstLines = 5;
    static constexpr int LineCostMs = 2000;
    static constexpr qsizetype BytesPerChargedSecond =
        120; // and 1 s more for each, after the command
    static constexpr qsizetype FloodBytes = 1024;

    struct Member {
        QString nick;
        QString host;
        QString mark; // "@", "+" or none, as in the names reply
    };

    explicit FloodLimitedIrcServer(int hostByte, QObject *parent = nullptr);
    ~FloodLimitedIrcServer() override; // stops the server

    // Listens; false when the address could not be had or bound.
    bool start();
    // Drops every client and stops listening.
    void stop();

    QString address() const;
    static QString serverName();
    void setMembers(const QList<Member> &members) { m_members = members; }
    // A simulated player joins: its JOIN goes to every client in the channel.
    void memberJoins(const Member &member);

    // Every line parsed, from every client, in order, without its line end, and when each was,
    // in milliseconds of now().
    const QStringList &parsedLines() const { return m_parsed; }
    const QList<qint64> &parsedAtMs() const { return m_parsedAtMs; }
    qint64 now() const { return m_clock.elapsed(); }
    // Clients dropped for Excess Flood so far.
    int floodDrops() const { return m_floodDrops; }
    // A registered client of that nickname is connected.
    bool isConnected(const QString &nick) const;

private:
    struct Client {
        QTcpSocket *socket = nullptr;
        QTimer *parseTimer = nullptr;
        QByteArray unparsed;
        qint64 clockMs = 0; // ircu's "since": the client's clock, never behind the server's
        QString nick;
        QString user;
        bool registered = false;
        bool joined = false;
        bool dropped = false;
    };

    void acceptClients();
    void readFrom(Client &client);
    void parse(Client &client);
    void handle(Client &client, const QString &line);
    void sendNames(Client &client);
    void sendWho(Client &client, const QString &mask);
    void send(Client &client, const QString &line);
    void remove(QTcpSocket *socket);
    QString hostOf(const Client &client) const;

    int m_hostByte;
    std::unique_ptr<QLockFile> m_lock;
    QTcpServer *m_listener = nullptr;
    QList<std::shared_ptr<Client>> m_clients;
    QList<Member> m_members;
    QStringList m_parsed;
    QList<qint64> m_parsedAtMs;
    int m_floodDrops = 0;
    QElapsedTimer m_clock;
};

} // namespace scantest
