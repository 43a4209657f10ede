// Records what the test IRC server (Debian's inspircd) sends a player in one lobby session --
// welcome, channel join and names, WHO replies, PING, another player's messages -- and writes it
// as seed files of the chat stream fuzz target: each line alone, and runs of consecutive lines.
//
// Usage: capture_chat_corpus FOLDER

#include "support/irc_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <cstdio>

using testsupport::IrcClient;
using testsupport::IrcServer;

namespace {

constexpr int ServerByte = 97; // a loopback address no test uses
// Runs do not overlap: each starts where the one before ended, and the last holds whatever lines
// are left.
constexpr qsizetype RunLength = 6;

// True only when the file opened and took every byte; the caller adds the result to its count as 0
// or 1. A file of the same name from an earlier capture is replaced.
bool save(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(folder).filePath(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    IrcServer server(ServerByte, 1);
    if (!server.start()) {
        std::fprintf(stderr, "%s", qPrintable(server.output()));
        return 1;
    }
    IrcClient player(QStringLiteral("127.0.0.1"));
    IrcClient other(server.clientAddress());
    const QString channel = QStringLiteral("#skirmora");
    // The order matters: the player is in the channel before the other joins, so the server also
    // sends it that JOIN. The first step that fails skips the rest.
    bool ok = player.connectTo(server.address()) && player.registerAs(QStringLiteral("Pilot")) &&
              player.join(channel) && other.connectTo(server.address()) &&
              other.registerAs(QStringLiteral("Wingman")) && other.join(channel);
    if (ok) {
        other.send(QStringLiteral("PRIVMSG #skirmora :hello, anyone up for a sortie?"));
        other.send(QStringLiteral("PRIVMSG #skirmora :caf\u00e9 at 20:00, map 353"));
        other.send(QStringLiteral("PRIVMSG Pilot :\u0001ACTION waves\u0001"));
        other.send(QStringLiteral("NOTICE #skirmora :server up at 127.0.0.254"));
        player.send(QStringLiteral("NAMES #skirmora"));
        player.send(QStringLiteral("WHO #skirmora"));
        // 315 ends a WHO list, so all its replies are in by then. An empty line from a wait counts
        // as failure.
        ok = !player.waitForLine(QStringLiteral(" 315 ")).isEmpty() &&
             !player.waitForLine(QStringLiteral("PING")).isEmpty();
        // The nick changes first, so the QUIT the player sees comes from Wingman2.
        other.send(QStringLiteral("NICK Wingman2"));
        other.send(QStringLiteral("QUIT :bye"));
        ok = ok && !player.waitForLine(QStringLiteral("QUIT")).isEmpty();
        player.send(QStringLiteral("QUIT"));
        (void)player.waitForLine(QStringLiteral("ERROR"), 2000);
    }
    server.stop();
    if (!ok) {
        std::fprintf(stderr, "the session did not go through; the player saw:\n%s\n",
                     qPrintable(player.lines().join(u'\n')));
        return 1;
    }

    QList<QByteArray> lines;
    // The line ends go back on, since the chat stream is cut into lines at them.
    for (const QString &line : player.lines())
        lines.append(line.toUtf8() + "\r\n");
    int saved = 0;
    for (qsizetype i = 0; i < lines.size(); ++i)
        saved += save(folder, QStringLiteral("line-%1").arg(i, 3, 10, QChar(u'0')), lines.at(i));
    // With 14 lines, i is 0, 6 and 12: run-000 and run-006 hold six lines each, run-012 the last
    // two.
    for (qsizetype i = 0; i < lines.size(); i += RunLength) {
        QByteArray run;
        for (qsizetype j = i; j < qMin(i + RunLength, lines.size()); ++j)
            run += lines.at(j);
        saved += save(folder, QStringLiteral("run-%1").arg(i, 3, 10, QChar(u'0')), run);
    }
    std::printf("%d files from %lld lines\n", saved, static_cast<long long>(lines.size()));
    return 0;
}
