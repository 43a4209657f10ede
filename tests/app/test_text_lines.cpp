/*
 * Checks how raw file bytes become lines of text and go back again. Tables of small inputs run
 * through textlines::parse(), for line splitting and for the encoding, byte order mark and line
 * end it reports; wholeFile() then writes the lines with that reported format and a second parse()
 * must agree. One exhaustive test holds isLatin1() and decode() against Qt's own UTF-8 decoder.
 * The last tests go through real files in a temporary folder, to tell apart the ways read() can
 * come back without lines.
 */
#include "common/text_lines.h"
#include "support/test_support.h"

#include <QStringDecoder>
#include <QTemporaryDir>

#include <optional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A plain literal converts to QByteArray only up to its first zero byte, so content here must hold
// none; cases with zero bytes go through raw() in the FormatTest table.
struct SplitCase {
    const char *name;
    QByteArray content;
    QStringList lines;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, GivesLines)
{
    // parse() gives no value when the encoding cannot be told, so the ASSERT has to stand before
    // the first use of decoded->.
    const std::optional<textlines::Decoded> decoded = textlines::parse(GetParam().content);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->lines, GetParam().lines);
}

// A line end closes a line and opens no further one: "a\r\nb\r\n" gives two lines, as "a\r\nb"
// does. CR directly before LF counts as one end, but LF before CR as two, so "a\n\rb" has an empty
// line in the middle.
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
    // The length is passed because the first byte is zero: without it the array would end there
    // and be empty, and both loops over edges would add nothing. It must grow with the list.
    const QByteArray edges("\x00\x41\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf\xe0\xe1\xec"
                           "\xed\xee\xef\xf0\xf1\xf3\xf4\xf5\xf8\xfe\xff",
                           27);
    // In all 256 + 65536 + 27^3 + 27^4 = 616916 inputs. The UTF-8 byte order mark is not among
    // them, as edges has no 0xBB.
    std::vector<QByteArray> inputs;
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
        // A fresh decoder for each input, since an error once seen would stay set for the next.
        // Stateless makes a sequence cut off at the end an error at once; otherwise the decoder
        // would hold the bytes back for a following call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() returns a proxy that does its work on conversion to QString. Storing it as a
        // QString therefore has to come before hasError(), which would otherwise not yet know of
        // an error.
        const QString asUtf8 = utf8.decode(bytes);
        const bool latin1 = utf8.hasError();
        const QString expected = latin1 ? QString::fromLatin1(bytes) : asUtf8;
        if (textlines::isLatin1(bytes) != latin1 || textlines::decode(bytes) != expected) {
            // The first five mismatches are printed and the rest only counted, so a broken rule
            // does not flood the log with thousands of lines.
            if (++mismatches <= 5)
                ADD_FAILURE() << "bytes " << bytes.toHex(' ').toStdString();
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << inputs.size() << " inputs";
}

using textlines::Encoding;

// A literal's bytes, zero bytes inside included.
template <std::size_t N> QByteArray raw(const char (&text)[N])
{
    // N counts the literal's closing zero, which is left out: raw("a\0\0b") has N = 5 and gives 4
    // bytes.
    return QByteArray(text, static_cast<qsizetype>(N - 1));
}

// When told is false the test stops before it looks at format and lines, so those cases leave both
// empty.
struct FormatCase {
    const char *name;
    QByteArray content;
    bool told; // false: the encoding cannot be told for sure
    textlines::Format format;
    QStringList lines;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failure would
// show the struct as raw bytes.
void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name;
}

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

// Each file is told as what it is, and written back from its lines byte for byte (less the
// missing last line end, which every whole-file write adds, with one more).
TEST_P(FormatTest, ToldAndWrittenBackAsItWas)
{
    const FormatCase &c = GetParam();
    const std::optional<textlines::Decoded> decoded = textlines::parse(c.content);
    ASSERT_EQ(decoded.has_value(), c.told);
    if (!c.told)
        return;
    EXPECT_EQ(decoded->format.encoding, c.format.encoding);
    EXPECT_EQ(decoded->format.byteOrderMark, c.format.byteOrderMark);
    EXPECT_EQ(decoded->format.lineEnd, c.format.lineEnd);
    EXPECT_EQ(decoded->lines, c.lines);
    // Written with the format parse() reported, not the table's, so the two functions are tested
    // as a pair.
    const std::optional<QByteArray> written = textlines::wholeFile(c.lines, decoded->format);
    ASSERT_TRUE(written.has_value());
    const std::optional<textlines::Decoded> again = textlines::parse(*written);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->format, decoded->format);
    // Compared as lines, because mixed ends come back uniform: "a\r\nb\nc" is written with CRLF
    // throughout. The added line end reads as one empty line more: "a\nb\n" becomes "a\nb\n\n",
    // which gives "a", "b" and "".
    EXPECT_EQ(again->lines, c.lines + QStringList{QString()});
}

// Text rather than bytes, so the same values serve the UTF-16 cases, where each character takes
// two bytes.
const QString Crlf = QStringLiteral("\r\n");
const QString Lf = QStringLiteral("\n");
const QString Cr = QStringLiteral("\r");

// Text with no line end is reported as CRLF, as in Empty and Utf16SurrogatePair. In the latter, 3D
// D8 00 DE read low byte first is D83D DE00, the pair for U+1F600. Some literals are split after a
// hex escape because the escape would otherwise swallow a following "a" or "c" as another digit.
// In ZeroBytesBothSides the zeros fall on an odd and an even position, so neither byte order fits.
INSTANTIATE_TEST_SUITE_P(
    Files, FormatTest,
    ::testing::Values(FormatCase{"Empty", "", true, {Encoding::Utf8, false, Crlf}, {}},
                      FormatCase{"Utf8Lf", "a\nb\n", true, {Encoding::Utf8, false, Lf}, {"a", "b"}},
                      FormatCase{"LoneCr", "a\rb", true, {Encoding::Utf8, false, Cr}, {"a", "b"}},
                      FormatCase{"FirstLineEndDecides",
                                 "a\r\nb\nc",
                                 true,
                                 {Encoding::Utf8, false, Crlf},
                                 {"a", "b", "c"}},
                      FormatCase{"Utf8WithMark",
                                 "\xef\xbb\xbf"
                                 "caf\xc3\xa9\r\n",
                                 true,
                                 {Encoding::Utf8, true, Crlf},
                                 {"caf\u00e9"}},
                      FormatCase{"Latin1",
                                 "caf\xe9\n",
                                 true,
                                 {Encoding::Latin1, false, Lf},
                                 {QString::fromLatin1("caf\xe9")}},
                      FormatCase{"Latin1WithMark",
                                 "\xef\xbb\xbf"
                                 "caf\xe9\r\n",
                                 true,
                                 {Encoding::Latin1, true, Crlf},
                                 {QString::fromLatin1("caf\xe9")}},
                      FormatCase{"Utf16LeWithMark",
                                 raw("\xff\xfe"
                                     "a\0=\0\xe9\0\r\0\n\0"),
                                 true,
                                 {Encoding::Utf16LE, true, Crlf},
                                 {"a=\u00e9"}},
                      FormatCase{"Utf16BeWithMark",
                                 raw("\xfe\xff\0a\0\n\x04\x18"),
                                 true,
                                 {Encoding::Utf16BE, true, Lf},
                                 {"a", "\u0418"}},
                      FormatCase{"Utf16LeWithoutMark",
                                 raw("[\0N\0e\0t\0]\0\r\0\n\0x\0"),
                                 true,
                                 {Encoding::Utf16LE, false, Crlf},
                                 {"[Net]", "x"}},
                      FormatCase{"Utf16BeWithoutMark",
                                 raw("\0[\0N\0e\0t\0]\0\n"),
                                 true,
                                 {Encoding::Utf16BE, false, Lf},
                                 {"[Net]"}},
                      FormatCase{"Utf16SurrogatePair",
                                 raw("\xff\xfe\x3d\xd8\x00\xde"),
                                 true,
                                 {Encoding::Utf16LE, true, Crlf},
                                 {QString::fromUtf8("\xf0\x9f\x98\x80")}},
                      FormatCase{"ZeroBytesAnywhere", raw("[Net]\0on\r\n\0\r\n"), false, {}, {}},
                      FormatCase{"ZeroBytesBothSides", raw("a\0\0b"), false, {}, {}},
                      FormatCase{"Utf16OddLength",
                                 raw("\xff\xfe"
                                     "a\0b"),
                                 false,
                                 {},
                                 {}},
                      FormatCase{"Utf16LoneSurrogate",
                                 raw("\xff\xfe\x3d\xd8"
                                     "a\0"),
                                 false,
                                 {},
                                 {}},
                      FormatCase{"Utf8MarkThenZeroBytes",
                                 raw("\xef\xbb\xbf"
                                     "a\0b\0"),
                                 false,
                                 {},
                                 {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Without a format the result is UTF-8 with CRLF and no mark. Even an empty list gives one line
// end.
TEST(TextLines, WholeFileEndsEveryLineAndAddsOne)
{
    EXPECT_EQ(textlines::wholeFile({}), QByteArray("\r\n"));
    EXPECT_EQ(textlines::wholeFile({"a", "", "b"}), QByteArray("a\r\n\r\nb\r\n\r\n"));
    EXPECT_EQ(textlines::wholeFile({"a"}, {Encoding::Utf8, false, Lf}), QByteArray("a\n\n"));
    EXPECT_EQ(textlines::wholeFile({QString::fromLatin1("caf\xe9")}, {Encoding::Latin1}),
              QByteArray("caf\xe9\r\n\r\n"));
    EXPECT_EQ(textlines::wholeFile({QString::fromLatin1("caf\xe9")}),
              QByteArray("caf\xc3\xa9\r\n\r\n"));
    // U+0418 lies above 0xFF and has no Latin-1 byte: the whole write is refused rather than the
    // character replaced.
    EXPECT_EQ(textlines::wholeFile({"\u0418"}, {Encoding::Latin1}), std::nullopt);
    // The mark is written once, then each character high byte first: FE FF, 00 61, 00 0A, 00 0A.
    EXPECT_EQ(textlines::wholeFile({"a"}, {Encoding::Utf16BE, true, Lf}),
              raw("\xfe\xff\0a\0\n\0\n"));
}

TEST(TextLines, ReadTellsMissingFromUnreadable)
{
    QTemporaryDir dir;
    const auto missing = textlines::read(dir.filePath("missing.txt"));
    EXPECT_FALSE(missing.exists);
    EXPECT_TRUE(missing.lines.isEmpty());

    // A folder stands in for something that exists but cannot be read as a file.
    const auto folder = textlines::read(dir.path());
    EXPECT_TRUE(folder.exists);
    EXPECT_FALSE(folder.readable);

    ASSERT_TRUE(testsupport::writeFile(dir.filePath("f.txt"), "one\r\ntwo"));
    const auto file = textlines::read(dir.filePath("f.txt"));
    EXPECT_TRUE(file.readable);
    EXPECT_EQ(file.format.encoding, Encoding::Utf8);
    EXPECT_EQ(file.lines, QStringList({"one", "two"}));

    // 0xE9 would open a three-byte sequence in UTF-8; with nothing after it the bytes are invalid
    // there, so the file is read as Latin-1.
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("l.txt"), "caf\xe9"));
    const auto latin1 = textlines::read(dir.filePath("l.txt"));
    EXPECT_EQ(latin1.format.encoding, Encoding::Latin1);
    EXPECT_EQ(latin1.lines, QStringList({QString::fromLatin1("caf\xe9")}));

    ASSERT_TRUE(testsupport::writeFile(dir.filePath("z.txt"), raw("a\0\0b")));
    // An untold encoding has its own flag, and the file then counts as unreadable, with no guessed
    // lines.
    const auto unknown = textlines::read(dir.filePath("z.txt"));
    EXPECT_TRUE(unknown.encodingUnknown);
    EXPECT_FALSE(unknown.readable);
    EXPECT_TRUE(unknown.lines.isEmpty());
}

// The limit is in bytes and inclusive: five bytes pass a limit of 5 but not of 4, and a file over
// it yields no lines at all, not its first part.
TEST(TextLines, FileOverTheLimitIsNotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("f.txt"), "12345"));
    EXPECT_TRUE(textlines::read(dir.filePath("f.txt"), 5).readable);
    const auto large = textlines::read(dir.filePath("f.txt"), 4);
    EXPECT_TRUE(large.tooLarge);
    EXPECT_FALSE(large.readable);
    EXPECT_TRUE(large.lines.isEmpty());
}

} // namespace
