// The game's user.ini, any bytes, through the update that writes the scanned servers' addresses.
//
// Input: one byte gives the number of addresses (0 to 4), four bytes each address, then the file.
// Invariants: every non-empty line that is not an address line survives, byte for byte and in
// order, followed by exactly one address line per address and the one empty line at the end;
// updating a second time with the same addresses leaves the file as the first update wrote it,
// unless that begins with a line that begins with a byte order mark (UTF-8 or UTF-16).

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

    const QList<QByteArray> oldLines = fuzzfiles::byteLines(before, true);
    if (oldLines.size() != old.lines.size())
        fail("the reader and the byte split disagree on the lines", before);
    QList<QByteArray> expected;
    for (qsizetype i = 0; i < oldLines.size(); ++i) {
        if (!old.lines.at(i).isEmpty() && !userini::isAddressLine(old.lines.at(i)))
            expected.append(oldLines.at(i));
    }
    for (int n = 0; n < addresses.size(); ++n)
        expected.append(userini::addressLine(n, addresses.at(n)).toLatin1());
    expected.append(QByteArray());
    if (fuzzfiles::byteLines(once) != expected)
        fail("an update lost, changed or reordered a line", before, once);

    // The writer writes no byte order mark. One at the front now began a line that came there:
    // the reader takes a UTF-8 one for the file's mark next time, and refuses a UTF-16 one.
    const bool utf16InFront = once.startsWith("\xFF\xFE") || once.startsWith("\xFE\xFF");
    const bool markInFront = once.startsWith("\xEF\xBB\xBF");
    const userini::UpdateResult second = userini::updateFile(file, addresses);
    if (utf16InFront)
        return 0;
    if (second != userini::UpdateResult::Updated)
        fail("a second update failed", before, once);
    const QByteArray twice = fuzzfiles::readBytes(file);
    if (!markInFront && twice != once)
        fail("updating twice differs from updating once", once, twice);
    return 0;
}
