#include "chat/line_splitter.h"

namespace chat {

namespace {

// Where a cut at `size` bytes should fall so it does not split a UTF-8 character in two.
qsizetype characterBoundary(const char *bytes, qsizetype size)
{
    qsizetype start = size;
    // At most three continuation bytes (10xxxxxx) follow a lead byte.
    while (start > 0 && size - start < 3 &&
           (static_cast<unsigned char>(bytes[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return size;
    const auto lead = static_cast<unsigned char>(bytes[start - 1]);
    const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const qsizetype have = size - (start - 1);
    return (length > 1 && have < length) ? start - 1 : size;
}

} // namespace

void LineSplitter::clear()
{
    m_line.clear();
    m_dropping = false;
}

void LineSplitter::keep(const char *begin, qsizetype size)
{
    if (m_dropping)
        return;
    const qsizetype room = MaxLineBytes - m_line.size();
    // Past half the cap the line takes the cap itself, rather than the power of two above it that
    // growing by doubling would.
    const qsizetype grown = m_line.size() + qMin(size, room);
    if (grown > m_line.capacity() && 2 * grown > MaxLineBytes)
        m_line.reserve(MaxLineBytes);
    if (size <= room) {
        m_line.append(begin, size);
        return;
    }
    m_line.append(begin, room);
    m_line.truncate(characterBoundary(m_line.constData(), m_line.size()));
    m_dropping = true;
}

} // namespace chat
