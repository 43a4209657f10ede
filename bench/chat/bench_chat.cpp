// Throughput of the chat lobby: server lines through a real loopback socket, the splitter, the
// dispatch and the transcript; and the transcript append alone.
#include "app/main_window.h"
#include "app/transcript_view.h"
#include "chat/chat_session.h"
#include "support/bench_controls.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

using benchsupport::control;
using benchsupport::showLobbyOpen;

// Above every address the test suite's chat servers take (127.0.0.20 to .249).
const QString ServerAddress = QStringLiteral("127.0.0.251");

// A number spelled in letters, so that no message holds "352", "353" or "366" by chance.
QByteArray letters(int n)
{
    QByteArray text;
    do {
        text.prepend(static_cast<char>('a' + n % 26));
        n /= 26;
    } while (n > 0);
    return text;
}

QByteArray serverLine(int i)
{
    if (i % 1000 == 999) {
        QByteArray line = ":irc.test.local 353 bench = #skirmora :";
        for (int n = 0; n < 2000; ++n)
            line += (n ? " pilot" : "@pilot") + letters(n);
        // A server ends its names replies with a 366, which hands the gathered names over.
        return line + "\r\n:irc.test.local 366 bench #skirmora :End of /NAMES list.";
    }
    if (i % 100 == 99)
        return ":irc.test.local 352 bench #skirmora user" + letters(i) + " 10.0.0." +
               QByteArray::number(1 + i % 200) + " irc.test.local pilot" + letters(i) +
               " H :0 Pilot";
    if (i % 3 == 2)
        return ":irc.test.local NOTICE bench :*** server notice " + letters(i) +
               " about the evening's games";
    return ":pilot" + letters(i % 500) + "!pilot@10.1.2.4 PRIVMSG #skirmora :message " +
           letters(i) + " looking for a wingman tonight, anyone?";
}

// Kilobytes of the process's resident set: now (VmRSS) or at its peak since it started (VmHWM).
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(qstrlen(field)))
                .trimmed()
                .split(' ')
                .front()
                .toLongLong();
    return -1;
}

// Plays the chat server in a thread of its own: the welcome, then the lines as fast as the
// socket takes them, then an end marker; it holds no more than a megabyte unsent.
void serve(int lines, std::atomic<bool> *done)
{
    QTcpServer server;
    if (!server.listen(QHostAddress(ServerAddress), 6667))
        return;
    done->store(false);
    if (!server.waitForNewConnection(30000))
        return;
    QTcpSocket *peer = server.nextPendingConnection();
    QByteArray chunk = ":irc.test.local 001 bench :Welcome to the AfterNET IRC Network bench\r\n";
    for (int i = 0; i < lines; ++i) {
        chunk += serverLine(i) + "\r\n";
        if (chunk.size() >= 65536) {
            peer->write(chunk);
            chunk.clear();
            while (peer->bytesToWrite() > qint64(1) << 20)
                peer->waitForBytesWritten(1000);
        }
    }
    chunk += "PRIVMSG #skirmora :end of the run\r\n";
    peer->write(chunk);
    while (peer->bytesToWrite() > 0 && peer->state() == QAbstractSocket::ConnectedState)
        peer->waitForBytesWritten(1000);
    // Stay until the lobby has read everything and hangs up.
    while (peer->state() == QAbstractSocket::ConnectedState && !done->load())
        peer->waitForReadyRead(100), peer->readAll();
    peer->abort();
}

void BM_Ingest(benchmark::State &state)
{
    QTemporaryDir folder;
    QFile ini(folder.filePath(QStringLiteral("settings.ini")));
    if (!ini.open(QIODevice::WriteOnly) ||
        ini.write("IRCServer=" + ServerAddress.toUtf8() + "\r\n") <= 0) {
        state.SkipWithError("no settings.ini");
        return;
    }
    ini.close();

    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        frmMain window{folder.path()};
        window.show();
        QApplication::processEvents();
        auto *session = control<chat::ChatSession>(window, "chatSession");

        std::atomic<bool> done{true};
        std::thread server(serve, lines, &done);
        while (done.load()) // until the server listens
            std::this_thread::yield();

        QElapsedTimer clock;
        clock.start();
        control<QLineEdit>(window, "txtIRCNick")->setText(QStringLiteral("bench"));
        control<QPushButton>(window, "cmdIRCConnect")->click();
        const QDeadlineTimer deadline(120000);
        const QString end = QStringLiteral("end of the run\r\n");
        while (!session->transcript().text().endsWith(end) && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        done.store(true);
        session->abort();
        server.join();
        if (deadline.hasExpired())
            state.SkipWithError("the run did not end");
        benchmark::DoNotOptimize(session->lobby().hosts().size());
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    // Whole-process figures, not a difference that a heap reused from before could hide: run one
    // size a process (--benchmark_filter) to read its peak alone.
    state.counters["rss_end_MiB"] = static_cast<double>(statusKb("VmRSS:")) / 1024.0;
    state.counters["peak_rss_MiB"] = static_cast<double>(statusKb("VmHWM:")) / 1024.0;
}
// 200,000 lines; five times as many show whether memory stays flat as the run goes on.
BENCHMARK(BM_Ingest)->Arg(200000)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// range(0): appends between two turns of the event loop, where the transcript box catches up.
void BM_DisplayIRC(benchmark::State &state)
{
    const qint64 batch = state.range(0);
    QTemporaryDir folder;
    frmMain window{folder.path()};
    window.show();
    showLobbyOpen(window);
    QApplication::processEvents();
    auto *session = control<chat::ChatSession>(window, "chatSession");

    const QString line =
        QStringLiteral(":pilot!pilot@10.1.2.4 PRIVMSG #skirmora :anyone up for a dogfight? ");
    const QString text = line + QString(80 - line.size(), u'x');
    qint64 n = 0;
    // The box's catch-up and paint at every batch, as the frame timer would do it at most.
    auto *view = window.findChild<TranscriptView *>();
    for (auto _ : state) {
        session->transcript().display(text);
        if (++n % batch == 0) {
            view->updateView();
            QApplication::processEvents();
        }
    }
    state.counters["appends/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// A 64 KiB arrival holds some 700 lines of 80 characters; 100 is a slow trickle. Each turn also
// paints the window.
BENCHMARK(BM_DisplayIRC)->Arg(1000)->Arg(100);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
