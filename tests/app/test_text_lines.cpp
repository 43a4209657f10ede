#include "common/text_lines.h"
#include "support/test_support.h"

#include <QTemporaryDir>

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

TEST(TextLines, WholeFileEndsEveryLineAndAddsOne)
{
    EXPECT_EQ(textlines::wholeFile({}), QByteArray("\r\n"));
    EXPECT_EQ(textlines::wholeFile({"a", "", "b"}), QByteArray("a\r\n\r\nb\r\n\r\n"));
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
    EXPECT_TRUE(folder.exists);
    EXPECT_FALSE(folder.readable);

    ASSERT_TRUE(testsupport::writeFile(dir.filePath("f.txt"), "one\r\ntwo"));
    const auto file = textlines::read(dir.filePath("f.txt"));
    EXPECT_TRUE(file.readable);
    EXPECT_FALSE(file.latin1);
    EXPECT_EQ(file.lines, QStringList({"one", "two"}));

    ASSERT_TRUE(testsupport::writeFile(dir.filePath("l.txt"), "caf\xe9"));
    const auto latin1 = textlines::read(dir.filePath("l.txt"));
    EXPECT_TRUE(latin1.latin1);
    EXPECT_EQ(latin1.lines, QStringList({QString::fromLatin1("caf\xe9")}));
}

} // namespace
