// The chat server's byte stream, read as fuzz_chat_stream reads it, through a fresh chat session
// per input whose transcript is shown in a fresh text box through the window's own view. The box
// catches up after each arrival with an odd count byte, and at the end. The target asks the view
// to catch up itself rather than turning the event loop, where the view may wait for its next
// frame.
//
// This is what the chat stream target leaves out to stay fast: a text box costs more than the
// session it shows.
// Invariants: the box never holds more than the transcript's cap, nor more blocks than its block
// limit; it shows one block for each of the transcript's lines, holding them exactly as the view
// shows them; its caret stays at the end.

#include "app/transcript_view.h"
#include "chat/chat_session.h"
#include "chat/transcript.h"
#include "chat_stream_input.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, qPrintable(detail.left(2000)));
    std::abort();
}

void checkBox(const QPlainTextEdit &box, const chat::Transcript &transcript)
{
    const QTextDocument *document = box.document();
    // Each block and the break after it, the last one's included.
    if (document->characterCount() > chat::Transcript::MaxCharacters)
        fail("the transcript box outgrew the transcript's cap");
    const QString shown = transcript.shownText();
    if (box.blockCount() != shown.count(u'\n'))
        fail("the transcript box does not show one block for each of the transcript's lines");
    if (box.blockCount() > box.maximumBlockCount())
        fail("the transcript box holds more blocks than its limit");
    QString text;
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
        text += block.text() + u'\n';
    if (text != shown)
        fail("the transcript box differs from the transcript", text);
    if (!box.textCursor().atEnd())
        fail("the transcript box's caret left the end", text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_transcript_view";
    static char *argv[] = {name, nullptr};
    // Never deleted: the application outlives every input.
    new QApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // No connection: nothing the session sends matters here.
    chatinput::FedSession session;
    QPlainTextEdit box;
    box.setReadOnly(true);
    TranscriptView view(session.transcript(), &box);
    checkBox(box, session.transcript());
    chatinput::forEachArrival(data, size, [&](const QByteArray &arrival, std::uint8_t count) {
        session.feed(arrival);
        if (count % 2 == 1) {
            view.updateView();
            checkBox(box, session.transcript());
        }
    });
    view.updateView();
    checkBox(box, session.transcript());
    return 0;
}
