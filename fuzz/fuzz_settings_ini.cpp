// settings.ini text, any bytes, through ReadSetting and RewriteSetting over a real file.
//
// Input: one byte picks the key (one the program uses, or a short one of the input's own), then a
// path of the input's, then the file's content.
// Invariants: the value read holds no line end and no space at either end; only a file that was
// read is rewritten, and a rewrite that fails leaves the file as it was; a rewrite writes the
// file's lines in its own encoding, mark and line end, each of the key's lines the new entry (or
// the entry added after the last line that holds anything), every other line byte for byte and
// in its place, and adds only the one empty line at the end; the file reads back as written.

#include "common/text_lines.h"
#include "file_fuzz_support.h"
#include "game/settings_file.h"

#include <fuzzer/FuzzedDataProvider.h>

using fuzzfiles::fail;

namespace {

const char *const Keys[] = {"IRCServer", "IRCPassword", "LaunchWith", "Falqueron.exe", "user.ini"};

QString keyFrom(FuzzedDataProvider &input)
{
    const auto pick = input.ConsumeIntegralInRange<size_t>(0, std::size(Keys));
    if (pick < std::size(Keys))
        return QString::fromLatin1(Keys[pick]);
    // The program's keys are its own words, with no zero or line end in them.
    return QString::fromUtf8(input.ConsumeRandomLengthString(12))
        .remove(QChar(0))
        .remove(u'\r')
        .remove(u'\n');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString key = keyFrom(input);
    // A path comes from the open-file dialog and never holds a line end or a zero.
    QString path = QString::fromUtf8(input.ConsumeRandomLengthString(40));
    path.remove(u'\r').remove(u'\n').remove(QChar(0));
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray before(rest.data(), qsizetype(rest.size()));

    const QString file = fuzzfiles::scratchFile("settings.ini");
    fuzzfiles::writeBytes(file, before);

    const QString value = settings::valueOf(settings::readFile(file).lines, key);
    if (value.contains(u'\r') || value.contains(u'\n'))
        fail("a value read holds a line end", before);
    if (value.startsWith(u' ') || value.endsWith(u' '))
        fail("a value read keeps a space at an end", before);

    const textlines::ReadResult old = settings::readFile(file);
    const bool written = settings::rewriteSetting(file, key, path);
    const QByteArray after = fuzzfiles::readBytes(file);
    if (!written) {
        if (after != before)
            fail("a failed rewrite changed the file", before, after);
        return 0;
    }
    if (!old.readable)
        fail("a file that was not read was rewritten", before, after);

    const QString entry = settings::writtenKey(key) + u'=' + path;
    QStringList expected;
    bool replaced = false;
    for (const QString &line : old.lines) {
        const bool belongs = settings::lineBelongsTo(line, key);
        expected.append(belongs ? entry : line);
        replaced = replaced || belongs;
    }
    qsizetype addedAt = -1;
    if (!replaced) {
        addedAt = expected.size();
        while (addedAt > 0 && expected.at(addedAt - 1).isEmpty())
            --addedAt;
        expected.insert(addedAt, entry);
    }
    if (after != textlines::wholeFile(expected, old.format))
        fail("a rewrite is not the file's lines in its own format", before, after);
    fuzzfiles::checkReadsBack(after, old.format, expected, before);
    if (!fuzzfiles::isEightBit(old.format))
        return 0;

    // Line by line as bytes: each line that is not the key's is still the line it was.
    const QList<QByteArray> oldLines = fuzzfiles::byteLines(before, old.format.byteOrderMark);
    const QList<QByteArray> newLines = fuzzfiles::byteLines(after, old.format.byteOrderMark);
    if (oldLines.size() != old.lines.size())
        fail("the reader and the byte split disagree on the lines", before);
    if (newLines.size() != expected.size() + 1 || !newLines.last().isEmpty())
        fail("a rewrite added or lost lines", before, after);
    for (qsizetype i = 0; i < oldLines.size(); ++i) {
        const qsizetype j = addedAt >= 0 && i >= addedAt ? i + 1 : i;
        if (!settings::lineBelongsTo(old.lines.at(i), key) && newLines.at(j) != oldLines.at(i))
            fail("a rewrite changed a line that is not the key's", before, after);
    }
    return 0;
}
