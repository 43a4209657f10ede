// The game's user.ini, any bytes, through the update that writes the scanned servers' addresses.
//
// Input: one byte gives the number of addresses (0 to 4), four bytes each address, then the file.
// Invariants: only a file that was read is updated, and an update that fails leaves the file as
// it was; an update writes, in the file's own encoding, mark and line end, every non-empty line
// that is not an address line, byte for byte and in order, then exactly one address line per
// address and the one empty line at the end; the file reads back as written; updating a second
// time with the same addresses leaves the file as the first update wrote it, unless that begins
// with a line that begins with a byte order mark.

#include "common/text_lines.h"
#include "file_fuzz_support.h"
#include "game/user_ini.h"

#include <fuzzer/FuzzedDataProvider.h>

using fuzzfiles::fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    QStringList addresses;
    const int count = input.ConsumeIntegralInRange<int>(0, 4);
    for (int n = 0; n < count; ++n) {
        const auto ip = input.ConsumeIntegral<quint32>();
        addresses.append(QStringLiteral("%1.%2.%3.%4")
                             .arg(ip >> 24)
                             .arg((ip >> 16) & 0xff)
                             .arg((ip >> 8) & 0xff)
                             .arg(ip & 0xff));
    }
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray before(rest.data(), qsizetype(rest.size()));

    const QString file = fuzzfiles::scratchFile("user.ini");
    fuzzfiles::writeBytes(file, before);
    const textlines::ReadResult old = textlines::read(file);
    const userini::UpdateResult result = userini::updateFile(file, addresses);
    const QByteArray once = fuzzfiles::readBytes(file);
    if (result != userini::UpdateResult::Updated) {
        if (once != before)
            fail("a failed update changed the file", before, once);
        return 0;
    }
    if (!old.readable)
        fail("a file that was not read was updated", before, once);

    QStringList expected;
    for (const QString &line : old.lines) {
        if (!line.isEmpty() && !userini::isAddressLine(line))
            expected.append(line);
    }
    for (int n = 0; n < addresses.size(); ++n)
        expected.append(userini::addressLine(n, addresses.at(n)));
    if (once != textlines::wholeFile(expected, old.format))
        fail("an update is not the file's lines in its own format", before, once);
    fuzzfiles::checkReadsBack(once, old.format, expected, before);

    if (fuzzfiles::isEightBit(old.format)) {
        const QList<QByteArray> oldLines = fuzzfiles::byteLines(before, old.format.byteOrderMark);
        if (oldLines.size() != old.lines.size())
            fail("the reader and the byte split disagree on the lines", before);
        QList<QByteArray> expectedBytes;
        for (qsizetype i = 0; i < oldLines.size(); ++i) {
            if (!old.lines.at(i).isEmpty() && !userini::isAddressLine(old.lines.at(i)))
                expectedBytes.append(oldLines.at(i));
        }
        for (int n = 0; n < addresses.size(); ++n)
            expectedBytes.append(userini::addressLine(n, addresses.at(n)).toLatin1());
        expectedBytes.append(QByteArray());
        if (fuzzfiles::byteLines(once, old.format.byteOrderMark) != expectedBytes)
            fail("an update lost, changed or reordered a line", before, once);
    }

    // A mark at the front of a file that had none began a line that came there: the reader
    // takes it for the file's mark next time (and may then find no text it can tell).
    const bool markInFront =
        !old.format.byteOrderMark && (once.startsWith("\xEF\xBB\xBF") ||
                                      once.startsWith("\xFF\xFE") || once.startsWith("\xFE\xFF"));
    const userini::UpdateResult second = userini::updateFile(file, addresses);
    if (markInFront)
        return 0;
    if (second != userini::UpdateResult::Updated)
        fail("a second update failed", before, once);
    const QByteArray twice = fuzzfiles::readBytes(file);
    if (twice != once)
        fail("updating twice differs from updating once", once, twice);
    return 0;
}
