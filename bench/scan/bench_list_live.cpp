// The window with a list of 100 servers, left alone for a minute and then given a chat line every
// 100 ms: its own thread's processor time, how soon a change of a server's players shows in its
// row, how soon a chat line is painted, and what the servers were sent. The servers run in a
// child process of this program (--serve), so their work is not the window's; Linux only.
// Usage: bench_list_live [IDLE_SECONDS [CHAT_SECONDS]]   (default 60 and 30), in a network
// namespace of its own: the servers take 127.0.22.1 to 127.0.22.100, the chat server 127.0.0.1.
#include "app/main_window.h"
#include "scan/server_list_model.h"
#include "support/bench_controls.h"

#include "game_server_stub.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The program plays two parts: main() starts a copy of itself that runs serve(), then drives the
// window in its own process and measures it from there. The two talk over the child's standard
// input and output, one line a command, and the child must have said "ready" before the scan
// starts. The chat server and the paint watcher live in the window's process and use one clock,
// nowMs(), so a line's sending and its painting can be subtracted. The phases run in order: scan,
// idle minute, chat, then the child's report of arrivals, which must be read before it is told to
// quit.
constexpr int Servers = 100;
constexpr int BumpEveryMs = 6500; // out of step with any refresh interval
constexpr int ChatLineEveryMs = 100;

QString serverAddress(int i)
{
    return QStringLiteral("127.0.22.%1").arg(i + 1);
}

// A steady clock does not jump when the system time is set, but its values mean something only as
// differences.
double nowMs()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The benchmark's own steps wait in an event loop of their own; the program never does. A
// wait that looks at something looks every 20 ms, and none runs while processor time is taken.
template <class Predicate> bool waitFor(Predicate done, int timeoutMs)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start(20);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // A condition that holds already returns without entering the loop. It is asked once more at
    // the end, so one that came true just as the time ran out still counts.
    if (!done())
        loop.exec();
    return done();
}

// Events go on being delivered meanwhile, so the window, the chat server and the bump timer all
// work during the wait.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double threadCpuSeconds()
{
    // RUSAGE_THREAD counts the calling thread alone, so both readings of a difference must be
    // taken on the window's thread. User and system time are added.
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values.at(std::min(at, values.size() - 1));
}

// The servers, on one socket for them all: every one answers as from its own address; "bump"
// gives the first one a player more, "report" prints the kernel's arrival time of every query
// each server got (a process that reads datagrams in batches would see them closer than they
// came), "quit" ends.
int serve()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(probe::Port);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    // Bound to any address, the socket would not tell which server a query was meant for;
    // IP_PKTINFO attaches the destination to each datagram, and SO_TIMESTAMPNS the time the kernel
    // received it.
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr *>(&any), sizeof any) != 0) {
        std::printf("cannot listen on port %d\n", probe::Port);
        return 1;
    }
    std::vector<QByteArray> replies;
    for (int i = 0; i < Servers; ++i)
        replies.push_back(
            scantest::makeReply("Server " + QByteArray::number(i), "Dogfight", "Canyon Run", 2, 8));
    std::vector<std::vector<long long>> arrivedUs(Servers);
    // In host byte order, like the ntohl() result it is subtracted from below.
    const quint32 first = QHostAddress(serverAddress(0)).toIPv4Address();
    QSocketNotifier queries(fd, QSocketNotifier::Read);
    QObject::connect(&queries, &QSocketNotifier::activated, &queries, [&] {
        // What a query says is never looked at: each datagram to one of the servers gets that
        // server's reply.
        char data[64];
        char control[256];
        sockaddr_in from{};
        iovec io{data, sizeof data};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // The notifier can fire with nothing left to read; without MSG_DONTWAIT the child would
        // then block here and stop answering.
        if (recvmsg(fd, &message, MSG_DONTWAIT) < 0)
            return;
        long long atUs = -1;
        in_addr to{};
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec t{};
                std::memcpy(&t, CMSG_DATA(c), sizeof t);
                // Whole microseconds: 12 s and 345678 ns become 12000345. This is the kernel's
                // real-time clock, not the one of nowMs(), so the two are never compared.
                atUs = static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
            } else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                to = info.ipi_addr;
            }
        }
        const qint64 index = static_cast<qint64>(ntohl(to.s_addr)) - first;
        if (index < 0 || index >= Servers)
            return;
        // Noted before the answer is sent, so the report counts queries received whether or not an
        // answer got away.
        arrivedUs.at(static_cast<size_t>(index)).push_back(atUs);
        // The answer leaves from the address the query went to.
        char replyControl[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        const QByteArray &reply = replies.at(static_cast<size_t>(index));
        iovec out{const_cast<char *>(reply.data()), static_cast<size_t>(reply.size())};
        msghdr answer{};
        answer.msg_name = &from;
        answer.msg_namelen = sizeof from;
        answer.msg_iov = &out;
        answer.msg_iovlen = 1;
        answer.msg_control = replyControl;
        answer.msg_controllen = sizeof replyControl;
        // CMSG_FIRSTHDR reads msg_control and msg_controllen, so both must be set before this
        // call.
        cmsghdr *c = CMSG_FIRSTHDR(&answer);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo source{};
        // ipi_spec_dst sets the source address of the answer. Left to itself the kernel would
        // choose one, and the answers could not be told apart by server.
        source.ipi_spec_dst = to;
        std::memcpy(CMSG_DATA(c), &source, sizeof source);
        sendmsg(fd, &answer, 0);
    });
    int players = 2;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
        std::string command;
        // The end of the input counts as "quit" too, so the child does not outlive a parent that
        // went away.
        if (!std::getline(std::cin, command) || command == "quit") {
            QCoreApplication::exit(0);
            return;
        }
        if (command == "bump") {
            // Runs 2, 3 and so on to 7, then 1 again: the number differs after each bump, so there
            // is a change to show, and it stays below the limit of 8.
            players = players % 7 + 1;
            replies.front() = scantest::makeReply("Server 0", "Dogfight", "Canyon Run",
                                                  static_cast<quint8>(players), 8);
        } else if (command == "report") {
            for (int i = 0; i < Servers; ++i)
                for (const long long atUs : arrivedUs.at(static_cast<size_t>(i)))
                    std::printf("q %d %lld\n", i, atUs);
            std::printf("end\n");
        }
        // Standard output is a pipe here and so is buffered; without the flush the parent would
        // wait for lines still held in this process.
        std::fflush(stdout);
    });
    // Said after the socket is bound and both notifiers exist, so a query sent from now on is
    // answered.
    std::printf("ready\n");
    std::fflush(stdout);
    const int status = QCoreApplication::exec();
    close(fd);
    return status;
}

// A chat server that welcomes, lets the player into the lobby and then says a numbered line
// there every ChatLineEveryMs; the time each line was written, by number.
class ChatStandIn : public QObject {
public:
    ChatStandIn()
    {
        // With no port named the system picks a free one; main() reads it through port() and
        // writes it to settings.ini.
        m_listener.listen(QHostAddress(QStringLiteral("127.0.0.1")));
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            m_client = m_listener.nextPendingConnection();
            connect(m_client, &QTcpSocket::readyRead, this, [this] { read(); });
        });
        connect(&m_talk, &QTimer::timeout, this, [this] {
            // The count before the push is the line's number, so line n has its time at
            // sentAtMs[n]. The time is taken before the write, which is therefore part of the
            // delay measured.
            const int number = static_cast<int>(sentAtMs.size());
            sentAtMs.push_back(nowMs());
            // PaintWatch finds the number by the text "line " before it and the space after it; a
            // change of this wording must be made there too.
            write(QStringLiteral(":wing!w@127.0.0.9 PRIVMSG #skirmora :line %1 over the ridge")
                      .arg(number));
        });
    }
    quint16 port() const { return m_listener.serverPort(); }
    bool inLobby() const { return m_joined; }
    void talk(bool on) { on ? m_talk.start(ChatLineEveryMs) : m_talk.stop(); }

    std::vector<double> sentAtMs;

private:
    // m_client is null until a client connects; main() starts the talk only once inLobby() is
    // true, which needs a connection.
    void write(const QString &line) { m_client->write((line + QStringLiteral("\r\n")).toUtf8()); }
    void read()
    {
        // A line that has come in part stays in the socket until the rest of it arrives.
        while (m_client->canReadLine()) {
            const QString line = QString::fromUtf8(m_client->readLine()).trimmed();
            // The welcome waits for USER and addresses "pilot", the nickname main() types into the
            // window; other commands not listed here get no answer.
            if (line.startsWith(QLatin1String("USER")))
                write(QStringLiteral(":srv 001 pilot :Welcome"));
            else if (line.startsWith(QLatin1String("PING")))
                write(QStringLiteral(":srv PONG srv :") + line.mid(5));
            else if (line.startsWith(QLatin1String("JOIN"))) {
                write(QStringLiteral(":pilot!p@127.0.0.1 JOIN #skirmora"));
                write(QStringLiteral(":srv 353 pilot = #skirmora :pilot wing"));
                write(QStringLiteral(":srv 366 pilot #skirmora :End of /NAMES list."));
                // Set after the join and the name list are written, as main() takes it as the sign
                // to go on.
                m_joined = true;
            } else if (line.startsWith(QLatin1String("NAMES"))) {
                write(QStringLiteral(":srv 353 pilot = #skirmora :pilot wing"));
                write(QStringLiteral(":srv 366 pilot #skirmora :End of /NAMES list."));
            }
        }
    }

    QTcpServer m_listener;
    QTcpSocket *m_client = nullptr;
    QTimer m_talk;
    bool m_joined = false;
};

// Paints of the transcript: the time a painted box first showed each numbered line.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QPlainTextEdit *box) : m_box(box)
    {
        // A scroll area's contents are painted through its viewport, so the paint events arrive
        // there and not at the box itself.
        box->viewport()->installEventFilter(this);
    }
    std::map<int, double> shownAtMs;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // One time for all lines new in this paint. The filter runs before the viewport
            // handles the event, so it is the moment painting begins.
            const double at = nowMs();
            // The lines come in order: the last block names the newest painted.
            for (QTextBlock block = m_box->document()->lastBlock(); block.isValid();
                 block = block.previous()) {
                const QString text = block.text();
                const qsizetype from = text.indexOf(QLatin1String("line "));
                if (from < 0)
                    continue;
                const int number = QStringView(text).mid(from + 5).split(u' ').value(0).toInt();
                // A number already known means the older ones were seen in an earlier paint. With
                // 0 to 4 known and 5 and 6 new, the walk notes 6 and 5 and ends at 4, so a long
                // transcript is not read anew each time.
                if (shownAtMs.count(number))
                    break;
                shownAtMs[number] = at;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPlainTextEdit *m_box;
};

} // namespace

int main(int argc, char **argv)
{
    // Decided before any QApplication exists: the servers need an event loop but no display.
    if (argc > 1 && std::string(argv[1]) == "--serve") {
        QCoreApplication app(argc, argv);
        return serve();
    }
    // The platform is chosen when the QApplication is built, so this has to come before it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int chatSeconds = argc > 2 ? std::atoi(argv[2]) : 30;
    QApplication app(argc, argv);

    QProcess servers;
    // The child's errors go straight to this program's error output, while its standard output
    // stays a pipe that can be read line by line.
    servers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    servers.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    // A child that cannot bind its port prints another line than "ready" and is caught here as
    // well.
    if (!servers.waitForReadyRead(10000) || !servers.readLine().startsWith("ready")) {
        std::fprintf(stderr, "the servers did not start\n");
        return 1;
    }
    // Asks first and kills after 5 s without an exit.
    const auto stopServers = [&] {
        servers.write("quit\n");
        if (!servers.waitForFinished(5000)) {
            servers.kill();
            servers.waitForFinished(5000);
        }
    };

    QTemporaryDir folder;
    ChatStandIn chat;
    QByteArray ips;
    for (int i = 0; i < Servers; ++i)
        ips += serverAddress(i).toLatin1() + "\r\n";
    // None of these is ever sent a datagram: the servers' counts add up without them.
    ips += "224.0.0.1\r\n239.255.255.250\r\n255.255.255.255\r\n0.0.0.0\r\n";
    QFile ipsFile(QDir(folder.path()).filePath(QStringLiteral("ips.txt")));
    QFile settings(QDir(folder.path()).filePath(QStringLiteral("settings.ini")));
    if (!ipsFile.open(QIODevice::WriteOnly) || ipsFile.write(ips) != ips.size() ||
        !settings.open(QIODevice::WriteOnly) ||
        settings.write("IRCServer=127.0.0.1\r\nIRCPort=" + QByteArray::number(chat.port()) +
                       "\r\n") < 0) {
        std::fprintf(stderr, "cannot write the program's files\n");
        return 1;
    }
    // Closing writes out what is still buffered, so the window finds both files complete.
    ipsFile.close();
    settings.close();

    frmMain window(folder.path());
    window.show();
    auto *tabs = benchsupport::control<QTabWidget>(window, "TabStrip1");
    tabs->setCurrentIndex(1);
    auto *scan = benchsupport::control<QPushButton>(window, "cmdScan");
    scan->click();
    // The button's text is the sign that the scan is over. waitFor() looks at once, so this relies
    // on click() having changed the text before it returns.
    if (!waitFor([&] { return scan->text() == QLatin1String("Scan for Games"); }, 30000)) {
        std::fprintf(stderr, "the scan did not end\n");
        return 1;
    }
    const QAbstractItemModel *rows =
        benchsupport::control<QAbstractItemView>(window, "lstGames")->model();
    std::printf("listed after the scan: %d rows\n", rows->rowCount());
    waitMs(500);

    // The first server's players change every BumpEveryMs; the time until its row shows it.
    std::vector<double> changeShownMs;
    // When the outstanding change was asked for, or -1 when none is: at most one is under way, so
    // a new number in the row belongs to that one.
    double bumpedAtMs = -1;
    QString playersShown;
    // The row is looked up by address each time, so it does not matter where the list has placed
    // it; an unlisted server gives an empty string.
    const auto firstRowPlayers = [&] {
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->index(r, 0).data().toString() == serverAddress(0))
                return rows->index(r, scan::ServerListModel::Players).data().toString();
        return QString();
    };
    playersShown = firstRowPlayers();
    // The signal comes for any row, so a change counts when the first server's number differs from
    // the last one seen. That number is kept up to date even with no bump outstanding, or an old
    // difference would be taken for the next bump's.
    QObject::connect(rows, &QAbstractItemModel::dataChanged, &app, [&] {
        const QString players = firstRowPlayers();
        if (bumpedAtMs >= 0 && players != playersShown) {
            changeShownMs.push_back(nowMs() - bumpedAtMs);
            bumpedAtMs = -1;
        }
        playersShown = players;
    });
    QTimer bump;
    QObject::connect(&bump, &QTimer::timeout, &app, [&] {
        if (bumpedAtMs >= 0)
            return; // the last change has not shown yet: measured from its own time
        // The delay measured includes the command's way to the child and the wait for the list's
        // next query.
        servers.write("bump\n");
        bumpedAtMs = nowMs();
    });
    // Started before the idle measurement, which so includes the window's work for these changes:
    // at most 9 bumps in 60 s.
    bump.start(BumpEveryMs);

    const double cpuBefore = threadCpuSeconds();
    const double wallBefore = nowMs();
    waitMs(idleSeconds * 1000);
    const double cpu = threadCpuSeconds() - cpuBefore;
    // The share is taken of the time that really passed, not of the time asked for: 0.03 s of
    // processor time in 60 s is 0.05 % of a core.
    const double wall = (nowMs() - wallBefore) / 1000;
    std::printf("idle %.1f s with the list: window thread %.4f s, %.3f %% of a core\n", wall, cpu,
                100 * cpu / wall);

    // The lobby, and a line every ChatLineEveryMs while the list keeps itself current.
    tabs->setCurrentIndex(0);
    benchsupport::control<QLineEdit>(window, "txtIRCNick")->setText(QStringLiteral("pilot"));
    benchsupport::control<QPushButton>(window, "cmdIRCConnect")->click();
    if (!waitFor([&] { return chat.inLobby(); }, 10000)) {
        std::fprintf(stderr, "the lobby did not open\n");
        return 1;
    }
    waitMs(500);
    // Installed before the talk starts, so no numbered line can be painted unseen.
    PaintWatch painted(benchsupport::control<QPlainTextEdit>(window, "txtChat"));
    chat.talk(true);
    waitMs(chatSeconds * 1000);
    chat.talk(false);
    // Gives the last lines time to be painted before they are matched.
    waitMs(500);
    bump.stop();
    std::vector<double> lineShownMs;
    // Times are paired by line number. A line never painted adds no delay, and shows as the gap
    // between the two counts printed.
    for (size_t i = 0; i < chat.sentAtMs.size(); ++i)
        if (const auto shown = painted.shownAtMs.find(static_cast<int>(i));
            shown != painted.shownAtMs.end())
            lineShownMs.push_back(shown->second - chat.sentAtMs.at(i));
    std::printf("chat lines painted: %zu of %zu, median %.1f ms, p99 %.1f ms, max %.1f ms\n",
                lineShownMs.size(), chat.sentAtMs.size(), percentile(lineShownMs, 0.5),
                percentile(lineShownMs, 0.99), percentile(lineShownMs, 1));
    std::printf("players' change shown: %zu changes, median %.0f ms, max %.0f ms\n",
                changeShownMs.size(), percentile(changeShownMs, 0.5), percentile(changeShownMs, 1));

    // What the servers were sent.
    servers.write("report\n");
    std::vector<std::vector<qint64>> queries(Servers);
    // Several lines can arrive in one piece, and a line in two; canReadLine() also picks up what
    // was buffered before a wait that brought nothing new. Reading stops at "end", or when 5 s
    // bring nothing.
    while (servers.waitForReadyRead(5000) || servers.canReadLine()) {
        bool ended = false;
        while (servers.canReadLine()) {
            const QByteArray line = servers.readLine().trimmed();
            if (line == "end") {
                ended = true;
                break;
            }
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 3 && fields.at(0) == "q")
                queries.at(static_cast<size_t>(fields.at(1).toInt()))
                    .push_back(fields.at(2).toLongLong());
        }
        if (ended)
            break;
    }
    stopServers();
    std::vector<qint64> all;
    int mostInFiveSeconds = 0;
    for (const std::vector<qint64> &times : queries) {
        all.insert(all.end(), times.begin(), times.end());
        for (size_t i = 0; i < times.size(); ++i) {
            // Counts the queries from this one to 5 s later, both ends included, and relies on
            // each server's times being in ascending order. With queries at 0, 2, 4, 5 and 9 s,
            // the first sees 4, which is also the most.
            const auto within =
                std::upper_bound(times.begin(), times.end(), times.at(i) + 5000000) -
                (times.begin() + static_cast<std::ptrdiff_t>(i));
            mostInFiveSeconds = std::max(mostInFiveSeconds, static_cast<int>(within));
        }
    }
    // The servers' times were appended one server after another; sorted together, neighbours are
    // queries that followed each other whichever server they went to.
    std::sort(all.begin(), all.end());
    // -1 means no gap yet, and stays when there are fewer than two queries.
    qint64 leastGap = -1;
    for (size_t i = 1; i < all.size(); ++i)
        if (leastGap < 0 || all.at(i) - all.at(i - 1) < leastGap)
            leastGap = all.at(i) - all.at(i - 1);
    std::printf("queries: %zu to %d servers, the most to one server within 5 s: %d, least gap "
                "between two: %.3f ms\n",
                all.size(), Servers, mostInFiveSeconds, static_cast<double>(leastGap) / 1000);
    return 0;
}
