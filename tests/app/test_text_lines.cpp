/*
 * Checks how file bytes become lines and lines become bytes again. Reading takes the bytes as
 * UTF-8 when they are valid and as Latin-1 otherwise, drops a byte order mark and splits at CR LF,
 * CR or LF. The tests cover the splitting, the choice of encoding, the writing and the reading
 * from disk in turn.
 */
#include "common/text_lines.h"
#include "support/test_support.h"

#include <QStringDecoder>
#include <QTemporaryDir>

#include <vector>

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char *name;
    QByteArray content;
    QStringList lines;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, GivesLines)
{
    EXPECT_EQ(textlines::split(GetParam().content), GetParam().lines);
}

// A line end closes a line and opens no new one, so "a\r\nb\r\n" gives two lines. CR and LF form
// one end only in that order: in "a\n\rb" the LF ends "a" and the CR ends an empty line.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitTest,
    ::testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"NoLineEnd", "a", {"a"}},
                      SplitCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                      SplitCase{"LastLineWithoutEnd", "a\r\nb", {"a", "b"}},
                      SplitCase{"LoneCr", "a\rb\r", {"a", "b"}},
                      SplitCase{"LoneLf", "a\nb\n", {"a", "b"}},
                      SplitCase{"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
                      SplitCase{"EmptyLinesKept", "\r\n\r\nx\r\n\r\n", {"", "", "x", ""}},
                      SplitCase{"Utf8", "caf\xc3\xa9\r\n", {QString::fromUtf8("caf\xc3\xa9")}},
                      SplitCase{"Latin1", "caf\xe9\r\n", {QString::fromLatin1("caf\xe9")}},
                      SplitCase{"Utf8ByteOrderMarkIsNoText",
                                "\xef\xbb\xbfkey=\xc3\xa9\r\n",
                                {QString::fromUtf8("key=\xc3\xa9")}},
                      SplitCase{"Latin1ByteOrderMarkIsNoText",
                                "\xef\xbb\xbfkey=\xe9\r\n",
                                {QString::fromLatin1("key=\xe9")}}),
    [](const auto &info) { return std::string(info.param.name); });

// Every sequence of one or two bytes, and of three and four from the bytes where UTF-8's rules
// change (overlong forms, surrogates, the end of Unicode, cut sequences): decode() tells UTF-8
// from Latin-1 exactly as the UTF-8 decoder's own errors do, and reads each as that decoder or
// as Latin-1 would.
TEST(TextLines, DecodeTellsUtf8AsTheDecoderDoes)
{
    // The length is given because the first byte is zero, where a constructor without it would
    // stop reading.
    const QByteArray edges("\x00\x41\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf\xe0\xe1\xec"
                           "\xed\xee\xef\xf0\xf1\xf3\xf4\xf5\xf8\xfe\xff",
                           27);
    std::vector<QByteArray> inputs;
    // This makes 256 + 65536 inputs, and the loops over the 27 edge bytes add 19683 of three bytes
    // and 531441 of four, 616916 in all.
    for (int a = 0; a < 256; ++a) {
        inputs.emplace_back(1, char(a));
        for (int b = 0; b < 256; ++b)
            inputs.push_back(QByteArray(1, char(a)) + char(b));
    }
    for (char a : edges)
        for (char b : edges)
            for (char c : edges) {
                inputs.push_back(QByteArray(1, a) + b + c);
                for (char d : edges)
                    inputs.push_back(QByteArray(1, a) + b + c + d);
            }
    int mismatches = 0;
    for (const QByteArray &bytes : inputs) {
        // A stateless decoder reports a sequence cut off at the end as an error, where one with
        // state would keep it for the next call. A new one for each input starts with no earlier
        // error.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString asUtf8 = utf8.decode(bytes);
        const bool latin1 = utf8.hasError();
        const QString expected = latin1 ? QString::fromLatin1(bytes) : asUtf8;
        if (textlines::isLatin1(bytes) != latin1 || textlines::decode(bytes) != expected) {
            // Prints the first five differing inputs at most; the check after the loop gives the
            // full count.
            if (++mismatches <= 5)
                ADD_FAILURE() << "bytes " << bytes.toHex(' ').toStdString();
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << inputs.size() << " inputs";
}

TEST(TextLines, WholeFileEndsEveryLineAndAddsOne)
{
    // Every line gets CR LF and one more follows at the end, so no lines at all still give a
    // single line end.
    EXPECT_EQ(textlines::wholeFile({}), QByteArray("\r\n"));
    EXPECT_EQ(textlines::wholeFile({"a", "", "b"}), QByteArray("a\r\n\r\nb\r\n\r\n"));
    // The second argument chooses Latin-1, where the accented letter is one byte; without it the
    // letter takes two bytes in UTF-8.
    EXPECT_EQ(textlines::wholeFile({QString::fromLatin1("caf\xe9")}, true),
              QByteArray("caf\xe9\r\n\r\n"));
    EXPECT_EQ(textlines::wholeFile({QString::fromLatin1("caf\xe9")}),
              QByteArray("caf\xc3\xa9\r\n\r\n"));
}

TEST(TextLines, ReadTellsMissingFromUnreadable)
{
    QTemporaryDir dir;
    const auto missing = textlines::read(dir.filePath("missing.txt"));
    EXPECT_FALSE(missing.exists);
    EXPECT_TRUE(missing.lines.isEmpty());

    const auto folder = textlines::read(dir.path());
    // A folder is there but cannot be read as a file, which is why the two flags are separate.
    EXPECT_TRUE(folder.exists);
    EXPECT_FALSE(folder.readable);

    ASSERT_TRUE(testsupport::writeFile(dir.filePath("f.txt"), "one\r\ntwo"));
    const auto file = textlines::read(dir.filePath("f.txt"));
    EXPECT_TRUE(file.readable);
    EXPECT_FALSE(file.latin1);
    EXPECT_EQ(file.lines, QStringList({"one", "two"}));

    // The last byte would begin a longer UTF-8 sequence that never follows, so the content is read
    // as Latin-1 and flagged so.
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("l.txt"), "caf\xe9"));
    const auto latin1 = textlines::read(dir.filePath("l.txt"));
    EXPECT_TRUE(latin1.latin1);
    EXPECT_EQ(latin1.lines, QStringList({QString::fromLatin1("caf\xe9")}));
}

} // namespace
