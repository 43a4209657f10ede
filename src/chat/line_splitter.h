#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace chat {

// Cuts the chat server's byte stream into lines.
//
// A CR or an LF ends a line, so CR LF ends a line and then an empty one; a line may be spread
// over any number of arrivals of any size. A line that grows past MaxLineBytes is cut there (at
// the start of a character cut in two) and the rest of it, up to its line end, is dropped, so
// whatever the server sends the buffer never holds more than that.
class LineSplitter {
public:
    static constexpr qsizetype MaxLineBytes = 65536; // 64 KiB

    // Takes the next bytes of the stream and calls onLine(QByteArrayView) for every line they
    // complete, in order, without its line end. The view lives until onLine returns.
    template <typename OnLine> void feed(QByteArrayView bytes, OnLine &&onLine);

    // Forgets a partial line, for a new connection.
    void clear();

    // Bytes of the line being received.
    qsizetype pendingSize() const { return m_line.size(); }

private:
    void keep(const char *begin, qsizetype size);

    QByteArray m_line;
    bool m_dropping = false;
};

template <typename OnLine> void LineSplitter::feed(QByteArrayView bytes, OnLine &&onLine)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    // The next CR and the next LF from p on, each looked for again only once p has passed it:
    // memchr, rather than a comparison of our own for every byte.
    const char *cr = nullptr;
    const char *lf = nullptr;
    const auto find = [&](char c) {
        const void *at = std::memchr(p, c, static_cast<std::size_t>(end - p));
        return at ? static_cast<const char *>(at) : end;
    };
    while (p != end) {
        if (!cr || cr < p)
            cr = find('\r');
        if (!lf || lf < p)
            lf = find('\n');
        const char *const stop = std::min(cr, lf);
        if (stop == end) {
            keep(p, end - p);
            return;
        }
        if (m_line.isEmpty() && !m_dropping) {
            // The common case, a whole line inside one arrival: no copy.
            const qsizetype size = stop - p;
            if (size <= MaxLineBytes) {
                onLine(QByteArrayView(p, size));
            } else {
                keep(p, size);
                onLine(QByteArrayView(m_line));
            }
        } else {
            keep(p, stop - p);
            onLine(QByteArrayView(m_line));
        }
        m_line.clear();
        m_dropping = false;
        p = stop + 1;
    }
}

} // namespace chat
