// The chat server's byte stream, cut into arrivals at points the fuzzer chooses, through a fresh
// chat session per input: its own splitter and line handler. The session's chat socket is
// connected to a peer, so whatever the handler sends is received and checked.
//
// Input: arrivals, as chat_stream_input.h reads them.
// Invariants: the splitter gives the stream's lines, long ones cut at its cap; the host list stays
// a comma-joined list of hosts with no comma or space inside a host; the transcript never exceeds
// its cap; every line sent is whole and holds no CR or LF. The transcript's text box has a target
// of its own, fuzz_transcript_view.

#include "chat/chat_session.h"
#include "chat/line_splitter.h"
#include "chat/transcript.h"
#include "chat_stream_input.h"
#include "common/text_lines.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <cstdio>
#include <cstdlib>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int WaitMs = 5000;

[[noreturn]] void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, qPrintable(detail.left(2000)));
    std::abort();
}

// One connected pair of stream sockets for the whole run. Connecting afresh for every input would
// cost more than the input itself, so each input's session is handed a descriptor of its own for
// the one end, and the target reads what arrives at the other.
struct Peer {
    int sessionEnd = -1;
    int peerEnd = -1;
};

Peer peer;

// One input's session, its socket connected to the peer, and what it has written so far.
class Run {
public:
    Run() : m_chat(m_session.findChild<QTcpSocket *>(QStringLiteral("WSChat")))
    {
        if (!m_chat)
            fail("the session has no chat socket");
        QObject::connect(m_chat, &QTcpSocket::bytesWritten, m_chat,
                         [this](qint64 bytes) { m_sent += bytes; });
        const int descriptor = ::dup(peer.sessionEnd);
        if (descriptor < 0 || !m_chat->setSocketDescriptor(descriptor))
            fail("the chat socket did not take its connection");
        // A socket given a connected descriptor does not say so; the session registers (PASS,
        // USER, NICK) on the word of a connection made, so it is given that word.
        emit m_chat->connected();
    }

    chat::ChatSession &session() { return m_session; }

    // Everything the session has written reaches the peer; then each line received is checked.
    void checkSent()
    {
        // A refused nickname closes the socket: what it had not written yet is dropped.
        while (m_chat->bytesToWrite() > 0 || m_received.size() < m_sent) {
            while (m_chat->bytesToWrite() > 0 && m_chat->flush()) {
            }
            if (m_received.size() < m_sent && !receive()) {
                pollfd ready{peer.peerEnd, POLLIN, 0};
                if (::poll(&ready, 1, WaitMs) != 1)
                    fail("what the session wrote did not reach its peer");
            }
        }
        if (m_received.size() > m_sent)
            fail("the peer received more than the session wrote");
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = m_received.indexOf("\r\n", start);
            if (end < 0)
                break;
            const QByteArrayView line = QByteArrayView(m_received).sliced(start, end - start);
            if (line.contains('\r') || line.contains('\n'))
                fail("a line was sent holding CR or LF",
                     QString::fromLatin1(line.toByteArray().toPercentEncoding()));
            start = end + 2;
        }
        if (start != m_received.size())
            fail("a line was sent without its CR LF",
                 QString::fromLatin1(m_received.mid(start).toPercentEncoding()));
    }

private:
    // What has arrived at the peer; false when nothing had.
    bool receive()
    {
        static char buffer[65536];
        const ssize_t got = ::recv(peer.peerEnd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0)
            fail("the connection to the peer was closed");
        if (got > 0)
            m_received.append(buffer, got);
        return got > 0;
    }

    chat::ChatSession m_session;
    QTcpSocket *m_chat = nullptr;
    qint64 m_sent = 0; // bytes the chat socket has handed to the system
    QByteArray m_received;
};

void checkHostList(const QString &list)
{
    if (list.isEmpty())
        return;
    // Each host comes after a comma: ",a,b".
    if (!list.startsWith(u','))
        fail("the host list does not start with a comma", list);
    for (QStringView host : QStringView(list).mid(1).split(u',')) {
        if (host.isEmpty() || host.contains(u' '))
            fail("the host list holds an empty host or one with a space", list);
    }
}

// The splitter's lines are the stream's, each CR and each LF ending one: whole up to the cap;
// longer ones cut at it, or up to three bytes before so that no UTF-8 character is cut in two.
// Each line is checked as the splitter gives it, against the stream received so far.
class LineCheck {
public:
    void arrive(QByteArrayView arrival) { m_stream.append(arrival); }

    void check(QByteArrayView line)
    {
        constexpr qsizetype cap = chat::LineSplitter::MaxLineBytes;
        const qsizetype end = nextLineEnd();
        if (end < 0)
            fail("the splitter gave a line the stream has not ended");
        const QByteArrayView whole = QByteArrayView(m_stream).sliced(m_start, end - m_start);
        m_start = end + 1;
        if (whole.size() <= cap) {
            if (line != whole)
                fail("the splitter changed a line",
                     QString::fromLatin1(whole.toByteArray().toPercentEncoding()));
            return;
        }
        if (!whole.startsWith(line) || line.size() > cap || line.size() < cap - 3)
            fail("a long line was not cut at the cap");
        if (!textlines::isLatin1(QByteArray::fromRawData(whole.data(), whole.size())) &&
            textlines::isLatin1(QByteArray::fromRawData(line.data(), line.size())))
            fail("the cut of a long line split a UTF-8 character");
    }

    void finish()
    {
        if (nextLineEnd() >= 0)
            fail("the splitter missed a line");
    }

private:
    // Where the next CR or LF is, from the start of the line to come; each is looked for once.
    struct Found {
        qsizetype at = -1;
        qsizetype searchedTo = 0; // when at is -1: none before this
    };

    qsizetype next(char c, Found &found)
    {
        if (found.at >= m_start)
            return found.at;
        const qsizetype from = found.at < 0 ? qMax(m_start, found.searchedTo) : m_start;
        found.at = m_stream.indexOf(c, from);
        found.searchedTo = m_stream.size();
        return found.at;
    }

    qsizetype nextLineEnd()
    {
        const qsizetype cr = next('\r', m_cr);
        const qsizetype lf = next('\n', m_lf);
        return cr < 0 ? lf : lf < 0 ? cr : qMin(cr, lf);
    }

    QByteArray m_stream;
    qsizetype m_start = 0; // where the line to come begins
    Found m_cr;
    Found m_lf;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Qt's own event dispatcher: GLib's wakes itself with a write for every socket notifier and
    // timer made or dropped, which would be most of the system calls of an input.
    qputenv("QT_NO_GLIB", "1");
    static int argc = 1;
    static char name[] = "fuzz_chat_stream";
    static char *argv[] = {name, nullptr};
    // Never deleted: the application and the connection outlive every input.
    new QCoreApplication(argc, argv);
    // The session's socket writes to the descriptor as to any connected one; a local pair costs
    // an input less than the loopback network would.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        fail("no socket pair");
    peer = {ends[0], ends[1]};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Run run;
    chat::ChatSession &session = run.session();
    chat::LineSplitter splitter;

    LineCheck lines;
    qsizetype hostListChecked = 0;
    chatinput::forEachArrival(data, size, [&](const QByteArray &arrival, std::uint8_t) {
        lines.arrive(arrival);
        splitter.feed(arrival, [&](QByteArrayView line) { lines.check(line); });
        if (splitter.pendingSize() > chat::LineSplitter::MaxLineBytes)
            fail("the splitter holds more than its cap");
        session.feed(arrival);
        if (session.hostList().size() != hostListChecked) {
            checkHostList(session.hostList());
            hostListChecked = session.hostList().size();
        }
        if (session.transcript().size() > chat::Transcript::MaxCharacters)
            fail("the transcript outgrew its cap");
    });
    lines.finish();
    if (session.transcript().text().size() != session.transcript().size())
        fail("the transcript's text is not as long as its size says");
    run.checkSent();
    return 0;
}
