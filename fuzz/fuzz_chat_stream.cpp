// The chat server's byte stream, cut into arrivals at points the fuzzer chooses, through a fresh
// chat session per input: its own splitter and line handler. The session's chat socket is a
// connected stand-in that keeps whatever the handler writes, so every line sent is checked.
//
// Input: arrivals, as chat_stream_input.h reads them.
// Invariants: the splitter gives the stream's lines, long ones cut at its cap; every host a WHO
// reply gave is whole, with no comma or space inside it; the transcript never exceeds its cap;
// every line sent is whole and holds no CR or LF. The transcript's text box has a target of its
// own, fuzz_transcript_view.

#include "chat/chat_session.h"
#include "chat/line_splitter.h"
#include "chat/transcript.h"
#include "chat_stream_input.h"
#include "common/text_lines.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, qPrintable(detail.left(2000)));
    std::abort();
}

// The session's chat socket, connected to nothing: what the session writes through it is kept
// for the check. A connection of the system's for every input, even one end of a local pair,
// cost more than the session it served (its descriptor, notifiers, buffers and writes).
class RecordingSocket : public QTcpSocket {
public:
    RecordingSocket()
    {
        m_written.reserve(1024); // the registration and a few answers, in one array
        // As a socket that has just connected; the run tells the session so with connected().
        setOpenMode(QIODevice::ReadWrite);
        setSocketState(QAbstractSocket::ConnectedState);
    }

    const QByteArray &written() const { return m_written; }

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        m_written.append(data, size);
        return size;
    }

private:
    QByteArray m_written;
};

// One input's session, its socket connected, and what it has written.
class Run {
public:
    Run() : m_socket(new RecordingSocket), m_session(m_socket)
    {
        if (m_session.findChild<QTcpSocket *>(QStringLiteral("WSChat")) != m_socket)
            fail("the session does not write through its chat socket");
        // The session registers (PASS, USER, NICK) on the word of a connection made.
        emit m_socket->connected();
    }

    chatinput::FedSession &session() { return m_session; }

    // Every line the session wrote ends with CR LF and holds no other CR or LF.
    void checkSent() const
    {
        const QByteArray &sent = m_socket->written();
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = sent.indexOf("\r\n", start);
            if (end < 0)
                break;
            const QByteArrayView line = QByteArrayView(sent).sliced(start, end - start);
            if (line.contains('\r') || line.contains('\n'))
                fail("a line was sent holding CR or LF",
                     QString::fromLatin1(line.toByteArray().toPercentEncoding()));
            start = end + 2;
        }
        if (start != sent.size())
            fail("a line was sent without its CR LF",
                 QString::fromLatin1(sent.mid(start).toPercentEncoding()));
    }

private:
    RecordingSocket *m_socket; // the session's child
    chatinput::FedSession m_session;
};

// Every host a WHO reply gave is one whole name or address: the game scan probes each.
void checkHosts(const chat::LobbyState &lobby)
{
    if (lobby.hosts().size() > chat::LobbyState::MaxHosts)
        fail("the lobby keeps more hosts than its cap");
    for (const chat::LobbyState::HostRecord &record : lobby.hosts()) {
        if (record.host.isEmpty() || record.host.contains(u' ') || record.host.contains(u','))
            fail("a host is empty or holds a space or a comma", record.host);
    }
}

// Whether the program reads these bytes as Latin-1.
bool readAsLatin1(QByteArrayView bytes)
{
    return textlines::isLatin1(QByteArray::fromRawData(bytes.data(), bytes.size()));
}

// The splitter's lines are the stream's, each CR and each LF ending one: whole up to the cap;
// longer ones cut at it, or up to three bytes before so that no UTF-8 character is cut in two.
// Each line is checked as the splitter gives it, against the stream received so far.
class LineCheck {
public:
    // An input's stream is about as long as the input, and longer by the arrival it repeats.
    explicit LineCheck(qsizetype inputSize) : m_inputSize(inputSize)
    {
        m_stream.reserve(inputSize);
    }

    void arrive(QByteArrayView arrival)
    {
        if (m_stream.size() + arrival.size() > m_stream.capacity())
            m_stream.reserve(m_stream.size() + arrival.size() + m_inputSize);
        m_stream.append(arrival);
    }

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
        // The cut line is read first: when it is valid UTF-8, the whole one need not be read.
        if (readAsLatin1(line) && !readAsLatin1(whole))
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

    qsizetype m_inputSize;
    QByteArray m_stream;
    qsizetype m_start = 0; // where the line to come begins
    Found m_cr;
    Found m_lf;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Qt's own event dispatcher: GLib's wakes itself with a write for every socket notifier and
    // timer made or dropped, which would be most of the system calls of an input.
    qputenv("QT_NO_GLIB", "1");
    static int argc = 1;
    static char name[] = "fuzz_chat_stream";
    static char *argv[] = {name, nullptr};
    // Never deleted: the application outlives every input.
    new QCoreApplication(argc, argv);
    // Some of Qt's first allocations are kept for good; made here, they do not set off a leak scan
    // on the first input, while libFuzzer's own thread may still be starting (the scan then took
    // its half-made attributes for a leak).
    static const char warmUp[] = ":irc 001 ace :Welcome to the AfterNET\r\nPING :irc\r\n";
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(warmUp), sizeof warmUp - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Run run;
    chatinput::FedSession &session = run.session();
    chat::LineSplitter splitter;

    LineCheck lines{qsizetype(size)};
    chatinput::forEachArrival(data, size, [&](const QByteArray &arrival, std::uint8_t) {
        lines.arrive(arrival);
        splitter.feed(arrival, [&](QByteArrayView line) { lines.check(line); });
        if (splitter.pendingSize() > chat::LineSplitter::MaxLineBytes)
            fail("the splitter holds more than its cap");
        session.feed(arrival);
        if (session.transcript().size() > chat::Transcript::MaxCharacters)
            fail("the transcript outgrew its cap");
    });
    lines.finish();
    checkHosts(session.lobby());
    if (session.transcript().text().size() != session.transcript().size())
        fail("the transcript's text is not as long as its size says");
    run.checkSent();
    return 0;
}
