/*
 * Feeds byte streams to LineSplitter in arrivals of many sizes and compares the lines it hands to
 * the callback. Bytes after the last line end stay inside the splitter until a later feed
 * completes them, and pendingSize shows how many wait. The tests hold it to two promises: where an
 * arrival ends never changes the lines, and a line without an end never makes the kept bytes grow
 * past MaxLineBytes.
 */
#include "chat/line_splitter.h"

#include <QByteArrayList>

#include <gtest/gtest.h>

namespace {

using chat::LineSplitter;

// Copies each line inside the callback, because a view does not own its bytes and the list
// outlives the feed. The splitter comes by reference so that the caller can look at what is still
// pending.
QByteArrayList feedAll(LineSplitter &splitter, const QByteArrayList &arrivals)
{
    QByteArrayList lines;
    for (const QByteArray &arrival : arrivals)
        splitter.feed(arrival, [&](QByteArrayView line) { lines.append(line.toByteArray()); });
    return lines;
}

struct SplitCase {
    const char *name;
    QByteArrayList arrivals;
    QByteArrayList lines;
    // The unfinished tail; the test compares its length, not its bytes.
    QByteArray pending;
};

class LineSplitterTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitterTable, CutsLines)
{
    LineSplitter splitter;
    EXPECT_EQ(feedAll(splitter, GetParam().arrivals), GetParam().lines);
    EXPECT_EQ(splitter.pendingSize(), GetParam().pending.size());
}

// CR and LF each end a line on their own, so "PING :a\r\n" gives "PING :a" and then an empty line,
// whether or not the two bytes arrive together. For "one\ntw" and "o\nthr", the "tw" waits, joins
// "o" to make "two", and "thr" is left pending. Bytes that are not valid UTF-8 pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Streams, LineSplitterTable,
    ::testing::Values(
        SplitCase{"CrLfEndsALineThenAnEmptyOne", {"PING :a\r\n"}, {"PING :a", ""}, ""},
        SplitCase{"LoneCr", {"one\rtwo\r"}, {"one", "two"}, ""},
        SplitCase{"LoneLf", {"one\ntwo\n"}, {"one", "two"}, ""},
        SplitCase{"TailWaitsForTheNextArrival", {"one\ntw", "o\nthr"}, {"one", "two"}, "thr"},
        SplitCase{"LineSpreadOverManyArrivals", {"a", "b", "", "c", "\n"}, {"abc"}, ""},
        SplitCase{"LineEndAloneInAnArrival", {"abc", "\r", "\n"}, {"abc", ""}, ""},
        SplitCase{"EmptyArrival", {""}, {}, ""},
        SplitCase{"BytesKeptAsTheyCame", {"caf\xc3\xa9 \xe9\n"}, {"caf\xc3\xa9 \xe9"}, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Wherever an arrival ends, the lines are those of the whole stream.
TEST(LineSplitter, AnySplitPointGivesTheSameLines)
{
    // Holds CR LF, a lone CR, a four-byte character and two LFs in a row, so that some cuts fall
    // inside each of the multi-byte sequences.
    const QByteArray stream =
        ":srv 001 ace :Welcome\r\nPING :x\rPRIVMSG #skirmora :\xf0\x9f\x9b\xa9\n\n";
    LineSplitter whole;
    const QByteArrayList expected = feedAll(whole, {stream});
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        // Starts at the first cut and runs to the end inclusive, so empty first, middle and last
        // arrivals are covered too.
        for (qsizetype second = cut; second <= stream.size(); ++second) {
            LineSplitter splitter;
            EXPECT_EQ(feedAll(splitter, {stream.left(cut), stream.mid(cut, second - cut),
                                         stream.mid(second)}),
                      expected)
                << "cut at " << cut << " and " << second;
        }
    }
}

// An arrival far past 32766 bytes, as a fast server sends it, loses nothing.
TEST(LineSplitter, HugeArrivalGivesEveryLine)
{
    QByteArray stream;
    for (int i = 0; i < 100000; ++i)
        stream += "PRIVMSG #skirmora :line " + QByteArray::number(i) + "\r\n";
    LineSplitter splitter;
    const QByteArrayList lines = feedAll(splitter, {stream});
    // Each CR LF adds an empty line after the text: 100000 messages give 200000 lines. The last
    // message is at 199998 and its empty line at 199999.
    ASSERT_EQ(lines.size(), 200000);
    EXPECT_EQ(lines.at(199998), "PRIVMSG #skirmora :line 99999");
}

struct LongLineCase {
    const char *name;
    QByteArray line;     // sent, then a line end and one more line
    QByteArray expected; // what arrives of it
    qsizetype chunk;     // arrival size
};

class LongLines : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongLines, AreCutAtTheCapAndTheRestDropped)
{
    const LongLineCase &c = GetParam();
    const QByteArray stream = c.line + "\r\nnext\n";
    LineSplitter splitter;
    QByteArrayList lines;
    for (qsizetype at = 0; at < stream.size(); at += c.chunk) {
        splitter.feed(stream.mid(at, c.chunk),
                      [&](QByteArrayView line) { lines.append(line.toByteArray()); });
        // Checked after every arrival, since a buffer that outgrew the cap for a while would look
        // right again at the end.
        ASSERT_LE(splitter.pendingSize(), LineSplitter::MaxLineBytes);
    }
    // The long line, the empty line between CR and LF, and "next". The last one shows that
    // dropping stops at the line end.
    ASSERT_EQ(lines.size(), 3);
    // The size comes first so that a wrong length shows as two short numbers beside the long
    // contents.
    EXPECT_EQ(lines.at(0).size(), c.expected.size());
    EXPECT_EQ(lines.at(0), c.expected);
    EXPECT_EQ(lines.at(1), "");
    EXPECT_EQ(lines.at(2), "next");
}

const qsizetype Cap = LineSplitter::MaxLineBytes;

// A character that does not fit whole is left out. After Cap - 1 letters the first byte of a
// two-byte character would still fit, but the second would not, so the line ends at Cap - 1 and
// "tail" is dropped as well. With Cap - 2 letters and a four-byte character, two bytes would fit
// and none is kept.
INSTANTIATE_TEST_SUITE_P(
    Cap, LongLines,
    ::testing::Values(
        LongLineCase{"ExactlyTheCapIsWhole", QByteArray(Cap, 'x'), QByteArray(Cap, 'x'), 1000},
        LongLineCase{"OneOverIsCut", QByteArray(Cap + 1, 'x'), QByteArray(Cap, 'x'), 1000},
        LongLineCase{"FarOverInOneArrival", QByteArray(10 * Cap, 'x'), QByteArray(Cap, 'x'),
                     20 * Cap},
        LongLineCase{"FarOverInSmallArrivals", QByteArray(3 * Cap, 'y'), QByteArray(Cap, 'y'), 7},
        LongLineCase{"NeverHalfACharacter", QByteArray(Cap - 1, 'x') + "\xc3\xa9tail",
                     QByteArray(Cap - 1, 'x'), 4096},
        LongLineCase{"FourByteCharacterAtTheCap", QByteArray(Cap - 2, 'x') + "\xf0\x9f\x9b\xa9",
                     QByteArray(Cap - 2, 'x'), 4096}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LineSplitter, MemoryStaysAtTheCapWithoutALineEnd)
{
    LineSplitter splitter;
    const QByteArray chunk(65536, 'z');
    int lines = 0;
    for (int i = 0; i < 160; ++i) { // 10 MiB
        splitter.feed(chunk, [&](QByteArrayView) { ++lines; });
        ASSERT_LE(splitter.pendingSize(), LineSplitter::MaxLineBytes);
    }
    EXPECT_EQ(lines, 0);
    // Must also end any dropping of an overlong line; otherwise "fresh" would be swallowed as the
    // rest of the earlier bytes.
    splitter.clear();
    EXPECT_EQ(splitter.pendingSize(), 0);
    splitter.feed("fresh\n", [&](QByteArrayView line) {
        EXPECT_EQ(line, "fresh");
        ++lines;
    });
    EXPECT_EQ(lines, 1);
}

} // namespace
