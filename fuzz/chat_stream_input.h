#pragma once

// How the chat stream targets read an input: the chat server's bytes, cut into arrivals at points
// the fuzzer chooses. Each arrival's size and a count byte come from the end of the input, its
// bytes from the front, so a seed of plain server text works as it is.

#include "chat/chat_session.h"
#include "chat/line_splitter.h"

#include <QByteArray>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

namespace chatinput {

// A chat session that takes the input's bytes as if they had come on its socket: a stand-in
// socket of the target's, or one of its own that never connects.
class FedSession : public chat::ChatSession {
public:
    explicit FedSession(QTcpSocket *socket = nullptr)
    {
        if (socket)
            setSocket(socket);
    }
    using ChatSession::feed;
};

// Calls onArrival(const QByteArray &bytes, std::uint8_t count) for each arrival in turn; the bytes
// live until it returns.
//
// Now and then (a count of 250 or more) an arrival that holds no line end comes many times over,
// just past the splitter's cap, so that a line outgrows it: once an input, so an input costs at
// most one long line.
template <typename OnArrival>
void forEachArrival(const std::uint8_t *data, std::size_t size, OnArrival &&onArrival)
{
    constexpr std::size_t MaxArrival = 600;
    FuzzedDataProvider input(data, size);
    bool repeated = false;
    // An arrival is read into this buffer rather than a new array of its own each time.
    char buffer[MaxArrival];
    while (input.remaining_bytes() > 0) {
        const auto length = input.ConsumeIntegralInRange<std::size_t>(1, MaxArrival);
        const auto count = input.ConsumeIntegral<std::uint8_t>();
        const std::size_t got = input.ConsumeData(buffer, qMin(length, input.remaining_bytes()));
        QByteArray arrival = QByteArray::fromRawData(buffer, qsizetype(got));
        if (count >= 250 && !repeated && !arrival.isEmpty() && !arrival.contains('\r') &&
            !arrival.contains('\n')) {
            arrival = arrival.repeated(chat::LineSplitter::MaxLineBytes / arrival.size() + 1 +
                                       (count - 250));
            repeated = true;
        }
        onArrival(arrival, count);
    }
}

} // namespace chatinput
