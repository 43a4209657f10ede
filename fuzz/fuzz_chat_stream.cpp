// The chat server's byte stream, cut into arrivals at points the fuzzer chooses, through the
// window's own line splitter and line handler. The window is real (offscreen) and its chat socket
// is connected to a loopback peer, so whatever the handler sends is received and checked.
//
// Input: each arrival's size and repeat count come from the end of the input, its bytes from the
// front.
// Invariants: the splitter gives the stream's lines, long ones cut at its cap; ChatHostList stays a
// comma-joined list of hosts with no comma or space inside a host; the transcript never exceeds its
// cap, and its box shows one block per line; every line sent is whole and holds no CR or LF.

#include "app/dialogs.h"
#include "app/main_window.h"
#include "common/text_lines.h"
#include "chat/line_splitter.h"
#include "chat/transcript.h"
#include "game/settings_file.h"

#include <QApplication>
#include <QHostAddress>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextDocument>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr qsizetype MaxRepeatedBytes = 140000; // past the splitter's cap twice

[[noreturn]] void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, qPrintable(detail.left(2000)));
    std::abort();
}

struct Harness {
    frmMain window;
    QTcpServer server;
    QTcpSocket *peer = nullptr;
    QByteArray received; // sent by the window, not yet checked
    chat::LineSplitter splitter;
};

Harness *harness = nullptr;

// Everything the window has written so far reaches the peer; then each line received is checked.
void checkSent()
{
    QTcpSocket *chat = harness->window.WSChat;
    for (int round = 0; round < 1000; ++round) {
        if (chat->bytesToWrite() > 0)
            chat->flush();
        const bool more = harness->peer->waitForReadyRead(chat->bytesToWrite() > 0 ? 50 : 0);
        harness->received += harness->peer->readAll();
        if (!more && chat->bytesToWrite() == 0)
            break;
    }
    if (chat->state() != QAbstractSocket::ConnectedState)
        fail("the chat socket lost its loopback peer");
    QByteArray &received = harness->received;
    // After a flood the kernel may still be passing the last bytes along.
    while (!received.isEmpty() && !received.endsWith("\r\n")) {
        if (!harness->peer->waitForReadyRead(2000))
            break;
        received += harness->peer->readAll();
    }
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = received.indexOf("\r\n", start);
        if (end < 0)
            break;
        const QByteArray line = received.mid(start, end - start);
        if (line.contains('\r') || line.contains('\n'))
            fail("a line was sent holding CR or LF", QString::fromLatin1(line.toPercentEncoding()));
        start = end + 2;
    }
    if (start != received.size())
        fail("a line was sent without its CR LF",
             QString::fromLatin1(received.mid(start).toPercentEncoding()));
    received.clear();
}

void checkHostList()
{
    const QString &list = harness->window.ChatHostList;
    if (list.isEmpty())
        return;
    // Each host comes after a comma: ",a,b".
    if (!list.startsWith(u','))
        fail("ChatHostList does not start with a comma", list);
    const QStringList hosts = list.mid(1).split(u',');
    for (const QString &host : hosts) {
        if (host.isEmpty() || host.contains(u' '))
            fail("ChatHostList holds an empty host or one with a space", list);
    }
}

void checkTranscript()
{
    if (harness->window.chatTranscript().size() > chat::Transcript::MaxCharacters)
        fail("the transcript outgrew its cap");
}

// The splitter's lines are the stream's, each CR and each LF ending one: whole up to the cap;
// longer ones cut at it, or up to three bytes before so that no UTF-8 character is cut in two.
void checkLines(const QByteArray &stream, const QList<QByteArray> &lines)
{
    constexpr qsizetype cap = chat::LineSplitter::MaxLineBytes;
    qsizetype start = 0;
    qsizetype n = 0;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        if (stream.at(i) != '\r' && stream.at(i) != '\n')
            continue;
        if (n == lines.size())
            fail("the splitter missed a line");
        const QByteArray whole = stream.mid(start, i - start);
        const QByteArray &line = lines.at(n++);
        start = i + 1;
        if (whole.size() <= cap) {
            if (line != whole)
                fail("the splitter changed a line", QString::fromLatin1(whole.toPercentEncoding()));
            continue;
        }
        if (!whole.startsWith(line) || line.size() > cap || line.size() < cap - 3)
            fail("a long line was not cut at the cap");
        if (!textlines::isLatin1(whole) && textlines::isLatin1(line))
            fail("the cut of a long line split a UTF-8 character");
    }
    if (n != lines.size())
        fail("the splitter gave more lines than the stream holds");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_chat_stream";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
    dialogs::setHeadless(true);

    // An empty program folder, no settings.ini of the developer's; it goes when the process ends.
    static QTemporaryDir folder;
    settings::setProgramFolderForTesting(folder.path());
    // Never deleted: the window outlives every input and the process ends with it.
    harness = new Harness;
    if (!harness->server.listen(QHostAddress::LocalHost, 0))
        fail("no loopback port to listen on");
    QTcpSocket *chat = harness->window.WSChat;
    chat->connectToHost(QHostAddress::LocalHost, harness->server.serverPort());
    if (!chat->waitForConnected(5000) || !harness->server.waitForNewConnection(5000))
        fail("the chat socket did not connect to its loopback peer");
    harness->peer = harness->server.nextPendingConnection();
    // The connected signal has run the registration (PASS, USER, NICK). The server's welcome
    // opens the lobby, as in a session, and stops the window's wait for it; the lines it shows
    // load the fonts, so their caches are not taken for a leak of the first input.
    harness->window.AnaliseIRC(
        QStringLiteral(":irc.test.local 001 Pilot :Welcome to the AfterNET IRC Network Pilot"));
    QCoreApplication::processEvents();
    checkSent();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    frmMain &window = harness->window;
    window.ChatHostList.clear();
    chat::LineSplitter &splitter = harness->splitter;
    splitter.clear();

    QByteArray stream;
    QList<QByteArray> lines;
    FuzzedDataProvider input(data, size);
    while (input.remaining_bytes() > 0) {
        const size_t length = input.ConsumeIntegralInRange<size_t>(1, 600);
        // Now and then an arrival comes many times over, so lines can outgrow the splitter's cap.
        const auto times = input.ConsumeIntegral<uint8_t>();
        const std::string bytes = input.ConsumeBytesAsString(length);
        QByteArray arrival(bytes.data(), qsizetype(bytes.size()));
        if (times >= 250 && !arrival.isEmpty())
            arrival = arrival.repeated(
                qMin<qsizetype>(MaxRepeatedBytes / arrival.size(), qsizetype(times - 249) * 2000));
        stream += arrival;
        // As the window's read handler does it: split, decode, hand each line over.
        splitter.feed(arrival, [&](QByteArrayView line) {
            lines.append(line.toByteArray());
            window.AnaliseIRC(textlines::decode(QByteArray::fromRawData(line.data(), line.size())));
        });
        if (splitter.pendingSize() > chat::LineSplitter::MaxLineBytes)
            fail("the splitter holds more than its cap");
        checkHostList();
        checkTranscript();
    }
    checkLines(stream, lines);
    // The transcript box catches up on the next turn of the event loop.
    QCoreApplication::processEvents();
    if (window.txtChat->toPlainText().size() > chat::Transcript::MaxCharacters)
        fail("the transcript box outgrew the transcript's cap");
    // One block a line, and the empty one after the last line's break.
    const qsizetype shownLines = window.chatTranscript().count(u'\n');
    if (window.txtChat->document()->blockCount() != shownLines + 1)
        fail("the transcript box does not show one block per line");
    checkSent();
    return 0;
}
