// Ten scans in a row of a lobby of 20 or 100 players on a chat server that keeps ircu's flood
// rule, each player hosting a game: the wall time of the first and the tenth scan, the round trip
// of each scan's WHO request within it, the rows, and whether the chat server ever dropped us.
#include "app/main_window.h"
#include "chat/chat_session.h"
#include "scan/game_scan.h"
#include "support/bench_controls.h"

#include "flood_limited_irc_server.h"
#include "game_server_stub.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int Scans = 10;
constexpr int ServerByte = 54; // or the next free one

// 127.0.14.x keeps clear of the test suite's players and game servers.
QString playerHost(int i)
{
    return QStringLiteral("127.0.14.%1").arg(i + 1);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Runs the event loop until the condition holds or the time is up.
template <class Condition> bool waitFor(Condition condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void BM_LobbyScan(benchmark::State &state)
{
    const int players = static_cast<int>(state.range(0));
    scantest::FloodLimitedIrcServer server(ServerByte);
    if (!server.start()) {
        state.SkipWithError("no free 127.0.0.x:6667 for the chat server");
        return;
    }
    QList<scantest::FloodLimitedIrcServer::Member> members;
    std::vector<std::unique_ptr<scantest::GameServerStub>> games;
    for (int i = 0; i < players; ++i) {
        const QString nick = QStringLiteral("wing%1").arg(i);
        members.append({nick, playerHost(i), i % 4 == 0 ? QStringLiteral("+") : QString()});
        games.push_back(std::make_unique<scantest::GameServerStub>(playerHost(i)));
        if (!games.back()->isListening()) {
            state.SkipWithError("cannot bind a game server on 127.0.14.x:19400");
            return;
        }
        games.back()->answerWith(
            {scantest::makeReply(nick.toLatin1(), "Dogfight", "Canyon", 2, 8)});
    }
    server.setMembers(members);

    // The program's folder as shipped: an empty ips.txt, and the chat server in settings.ini.
    QTemporaryDir folder;
    if (!writeFile(QDir(folder.path()).filePath(QStringLiteral("ips.txt")), {}) ||
        !writeFile(QDir(folder.path()).filePath(QStringLiteral("settings.ini")),
                   "IRCServer=" + server.address().toLatin1() + "\r\n")) {
        state.SkipWithError("cannot write the program's files");
        return;
    }

    frmMain window{folder.path()};
    benchsupport::control<QLineEdit>(window, "txtIRCNick")->setText(QStringLiteral("pilot"));
    benchsupport::control<QPushButton>(window, "cmdIRCConnect")->click();
    // The chat boxes are made once the connection is.
    QListWidget *users = nullptr;
    if (!waitFor(
            [&] {
                users = window.findChild<QListWidget *>(QStringLiteral("lstChatUsers"));
                return users && users->count() == players + 1;
            },
            20000)) {
        state.SkipWithError("the lobby did not open");
        return;
    }
    // Where a player scans from; the server list is made with the panel.
    benchsupport::control<QTabWidget>(window, "TabStrip1")->setCurrentIndex(1);
    auto *scan = benchsupport::control<QPushButton>(window, "cmdScan");
    auto *gameList = benchsupport::control<QAbstractItemView>(window, "lstGames");
    auto *gameScan = window.findChild<scan::GameScan *>();
    if (!gameScan) {
        state.SkipWithError("no scan in the window");
        return;
    }
    auto *chatSocket = benchsupport::control<QTcpSocket>(window, "WSChat");
    auto *session = benchsupport::control<chat::ChatSession>(window, "chatSession");

    // The scan's own request is answered while it runs: the time of its 315 since the press.
    QElapsedTimer sincePress;
    qint64 answeredAtNs = -1;
    QObject::connect(session, &chat::ChatSession::whoEnded, &window, [&](const QString &mask) {
        if (mask == QLatin1String("#skirmora") && answeredAtNs < 0)
            answeredAtNs = sincePress.nsecsElapsed();
    });

    // The players' hosts and the window's own, each once.
    const int distinct = players + 1;
    QList<double> seconds;
    QList<double> whoSeconds;
    QList<int> rows;
    for (auto _ : state) {
        for (int i = 0; i < Scans; ++i) {
            answeredAtNs = -1;
            QEventLoop loop;
            QTimer deadline;
            deadline.setSingleShot(true);
            QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
            QObject::connect(gameScan, &scan::GameScan::finished, &loop, &QEventLoop::quit);
            deadline.start(30000);
            sincePress.start();
            scan->click();
            loop.exec();
            if (!deadline.isActive()) {
                state.SkipWithError("a scan did not finish in 30 s");
                return;
            }
            seconds << static_cast<double>(sincePress.nsecsElapsed()) / 1e9;
            whoSeconds << static_cast<double>(answeredAtNs) / 1e9;
            rows << gameList->model()->rowCount();
        }
    }
    state.counters["distinct"] = distinct;
    state.counters["scan1_s"] = seconds.first();
    state.counters["scan10_s"] = seconds.last();
    state.counters["who1_ms"] = whoSeconds.first() * 1000.0;
    state.counters["who10_ms"] = whoSeconds.last() * 1000.0;
    state.counters["scans_max_s"] = *std::max_element(seconds.begin(), seconds.end());
    state.counters["rows1"] = rows.first();
    state.counters["rows10"] = rows.last();
    state.counters["flood_drops"] = server.floodDrops();
    state.counters["connected"] = chatSocket->state() == QAbstractSocket::ConnectedState;
}

BENCHMARK(BM_LobbyScan)
    ->ArgName("players")
    ->Arg(20)
    ->Arg(100)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
