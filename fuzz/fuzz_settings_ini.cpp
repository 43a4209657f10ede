// settings.ini text, any bytes, through ReadSetting and RewriteSetting over a real file.
//
// Input: one byte picks the key (one the program uses, or a short one of the input's own), then a
// path of the input's, then the file's content.
// Invariants: the value read holds no line end and no space at either end; a rewrite keeps every
// line that is not the key's, byte for byte and in its place, gives each of the key's lines the
// new entry, and adds only the one empty line at the end; a rewrite that fails leaves the file
// as it was.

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
    return QString::fromUtf8(input.ConsumeRandomLengthString(12));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString key = keyFrom(input);
    // A path comes from the open-file dialog and never holds a line end.
    QString path = QString::fromUtf8(input.ConsumeRandomLengthString(40));
    path.remove(u'\r').remove(u'\n');
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray before(rest.data(), qsizetype(rest.size()));

    const QString file = fuzzfiles::scratchFile("settings.ini");
    fuzzfiles::writeBytes(file, before);

    const QString value = settings::readSetting(file, key);
    if (value.contains(u'\r') || value.contains(u'\n'))
        fail("a value read holds a line end", before);
    if (value.startsWith(u' ') || value.endsWith(u' '))
        fail("a value read keeps a space at an end", before);

    const textlines::ReadResult old = textlines::read(file);
    const bool written = settings::rewriteSetting(file, key, path);
    const QByteArray after = fuzzfiles::readBytes(file);
    if (!written) {
        if (after != before)
            fail("a failed rewrite changed the file", before, after);
        return 0;
    }

    const QList<QByteArray> oldLines = fuzzfiles::byteLines(before, true);
    const QList<QByteArray> newLines = fuzzfiles::byteLines(after);
    if (oldLines.size() != old.lines.size())
        fail("the reader and the byte split disagree on the lines", before);
    if (newLines.size() != oldLines.size() + 1 || !newLines.last().isEmpty())
        fail("a rewrite added or lost lines", before, after);
    // The file keeps its encoding, so the entry is compared as bytes in it: a Latin-1 entry line
    // can on its own be valid UTF-8 that reads as other text.
    const QString entryText = settings::writtenKey(key) + u'=' + path;
    const QByteArray entry = old.latin1 ? entryText.toLatin1() : entryText.toUtf8();
    for (qsizetype i = 0; i < oldLines.size(); ++i) {
        if (settings::lineBelongsTo(old.lines.at(i), key)) {
            if (newLines.at(i) != entry)
                fail("a line of the key did not become the entry", before, after);
        } else if (newLines.at(i) != oldLines.at(i)) {
            fail("a rewrite changed a line that is not the key's", before, after);
        }
    }
    return 0;
}
