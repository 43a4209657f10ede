#include "game/settings_file.h"
#include "game_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The value of one key in a settings file, read once.
QString readSetting(const QString &path, const char *keyName)
{
    return settings::valueOf(settings::readFile(path).lines, QString::fromLatin1(keyName));
}

const char *Exe = "Falqueron.exe";
// Passed in with a capital U, but written to the file in lower case, as user.ini=.
const char *Ini = "User.ini";

struct RewriteCase {
    const char *name;
    QStringList lines;
    const char *key;
    QString path;
    QStringList expected;
};

class RewriteLinesTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteLinesTest, ReplacesOnlyTheKeysLines)
{
    const RewriteCase &c = GetParam();
    EXPECT_EQ(settings::rewrittenLines(c.lines, QString::fromLatin1(c.key), c.path), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RewriteLinesTest,
    ::testing::Values(
        RewriteCase{"ReplacesTheKeysLine",
                    {"Falqueron.exe=C:\\old.exe", "user.ini="},
                    Exe,
                    "C:\\new.exe",
                    {"Falqueron.exe=C:\\new.exe", "user.ini="}},
        RewriteCase{"MatchesKeyIgnoringCase", {"FALQUERON.EXE=old"}, Exe, "p", {"Falqueron.exe=p"}},
        RewriteCase{"UserIniKeyWrittenInLowerCase", {"User.ini=old"}, Ini, "new", {"user.ini=new"}},
        RewriteCase{"EveryLineOfTheKeyReplaced",
                    {"user.ini=a", "x", "USER.INI=b"},
                    Ini,
                    "n",
                    {"user.ini=n", "x", "user.ini=n"}},
        RewriteCase{"BareKeyBecomesFullLine", {"Falqueron.exe"}, Exe, "p", {"Falqueron.exe=p"}},
        RewriteCase{"WholeLineReplacedAfterSecondEquals",
                    {"Falqueron.exe=C:\\a=b"},
                    Exe,
                    "q",
                    {"Falqueron.exe=q"}},
        RewriteCase{"PathWrittenExactlyAsChosen",
                    {"Falqueron.exe="},
                    Exe,
                    " C:\\My Games\\x.exe ",
                    {"Falqueron.exe= C:\\My Games\\x.exe "}},
        RewriteCase{"OtherLinesUnchangedInOrder",
                    {"", "LaunchWith=wine", "# note", "Falqueron.exe.bak=x", "Falqueron.exe2=y",
                     "Falqueron.exe=old", "\t"},
                    Exe,
                    "p",
                    {"", "LaunchWith=wine", "# note", "Falqueron.exe.bak=x", "Falqueron.exe2=y",
                     "Falqueron.exe=p", "\t"}},
        RewriteCase{"SpacedKeysAreTheKeys",
                    {" Falqueron.exe=x", "Falqueron.exe =y", " Falqueron.exe "},
                    Exe,
                    "p",
                    {"Falqueron.exe=p", "Falqueron.exe=p", "Falqueron.exe=p"}},
        RewriteCase{
            "NoLineOfTheKeyAddsOne", {"user.ini=u"}, Exe, "p", {"user.ini=u", "Falqueron.exe=p"}},
        RewriteCase{"AddedAheadOfTrailingEmptyLines",
                    {"Falqueron.exe=e", "", "x", "", ""},
                    Ini,
                    "p",
                    {"Falqueron.exe=e", "", "x", "user.ini=p", "", ""}},
        RewriteCase{"NoLinesAddsOne", {}, Ini, "p", {"user.ini=p"}},
        RewriteCase{"SlippedKeyIsTheKey", {"\tuser.ini\u00a0=old"}, Ini, "p", {"user.ini=p"}}),
    [](const auto &info) { return std::string(info.param.name); });

class RewriteFileTest : public ::testing::Test {
protected:
    // Must be declared before file, whose initialiser asks it for the path.
    QTemporaryDir dir;
    QString file = dir.filePath("settings.ini");
};

TEST_F(RewriteFileTest, WritesTheFirstLineEndAndOneMoreEmptyLineEachTime)
{
    ASSERT_TRUE(testsupport::writeFile(file, "Falqueron.exe=\r\nuser.ini=\nLaunchWith=\r\n"));
    EXPECT_TRUE(settings::rewriteSetting(file, "User.ini", "D:\\u.ini"));
    EXPECT_EQ(testsupport::readFile(file),
              "Falqueron.exe=\r\nuser.ini=D:\\u.ini\r\nLaunchWith=\r\n\r\n");
    EXPECT_TRUE(settings::rewriteSetting(file, "Falqueron.exe", "C:\\g.exe"));
    EXPECT_EQ(testsupport::readFile(file),
              "Falqueron.exe=C:\\g.exe\r\nuser.ini=D:\\u.ini\r\nLaunchWith=\r\n\r\n\r\n");
    EXPECT_EQ(readSetting(file, "user.ini"), "D:\\u.ini");
}

TEST_F(RewriteFileTest, MissingFileCreatedWithTheKeysLine)
{
    EXPECT_TRUE(settings::rewriteSetting(file, "Falqueron.exe", "C:\\g.exe"));
    EXPECT_EQ(testsupport::readFile(file), "Falqueron.exe=C:\\g.exe\r\n\r\n");
    EXPECT_EQ(readSetting(file, "Falqueron.exe"), "C:\\g.exe");
}

// Text as Windows' editors save "Unicode": UTF-16, little-endian, byte order mark first.
QByteArray utf16(const QString &text)
{
    QByteArray bytes("\xff\xfe");
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xff);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

// The file's encoding, byte order mark and line end stay as they were.
TEST_F(RewriteFileTest, KeepsTheFilesFormat)
{
    struct Case {
        const char *name;
        QByteArray before;
        QByteArray after;
    };
    const Case cases[] = {
        {"Lf", "Falqueron.exe=\nnote=x\n", "Falqueron.exe=C:\\g.exe\nnote=x\n\n"},
        {"Cr", "note=x\rFalqueron.exe=", "note=x\rFalqueron.exe=C:\\g.exe\r\r"},
        {"Utf8Mark",
         "\xef\xbb\xbf"
         "Falqueron.exe=\r\n",
         "\xef\xbb\xbf"
         "Falqueron.exe=C:\\g.exe\r\n\r\n"},
        {"Utf16", utf16("Falqueron.exe=\r\nnote=\u0418\r\n"),
         utf16("Falqueron.exe=C:\\g.exe\r\nnote=\u0418\r\n\r\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::writeFile(file, c.before));
        EXPECT_TRUE(settings::rewriteSetting(file, "Falqueron.exe", "C:\\g.exe"));
        EXPECT_EQ(testsupport::readFile(file), c.after);
        EXPECT_EQ(readSetting(file, "Falqueron.exe"), "C:\\g.exe");
    }
}

TEST_F(RewriteFileTest, FileOverOneMebibyteLeftAlone)
{
    const QByteArray old = "Falqueron.exe=\r\n" + QByteArray(settings::MaxFileBytes, ';');
    ASSERT_TRUE(testsupport::writeFile(file, old));
    EXPECT_FALSE(settings::rewriteSetting(file, "Falqueron.exe", "C:\\g.exe"));
    EXPECT_TRUE(testsupport::readFile(file) == old);
}

TEST_F(RewriteFileTest, UnreadableFileLeftAlone)
{
    ASSERT_TRUE(QDir().mkpath(file)); // a folder where the file should be cannot be read
    EXPECT_FALSE(settings::rewriteSetting(file, "Falqueron.exe", "C:\\g.exe"));
    EXPECT_TRUE(QFileInfo(file).isDir());
}

// The byte E9 followed by CR is not valid UTF-8, so the file is handled as Latin-1: each accented
// e of the new path becomes that same single byte, and the note keeps its own.
TEST_F(RewriteFileTest, Latin1LinesKeepTheirBytes)
{
    ASSERT_TRUE(testsupport::writeFile(file, "Falqueron.exe=\r\nnote=caf\xe9\r\n"));
    EXPECT_TRUE(settings::rewriteSetting(file, "Falqueron.exe", "C:\\Jeux\\\u00e9t\u00e9.exe"));
    EXPECT_EQ(testsupport::readFile(file),
              "Falqueron.exe=C:\\Jeux\\\xe9t\xe9.exe\r\nnote=caf\xe9\r\n\r\n");
}

// U+0418 has no Latin-1 byte, and turning the file into UTF-8 would change the byte in the note,
// so the rewrite is refused and the old bytes stay.
TEST_F(RewriteFileTest, PathLatin1CannotHoldLeavesLatin1FileWhole)
{
    const QByteArray old = "Falqueron.exe=\r\nnote=caf\xe9\r\n";
    ASSERT_TRUE(testsupport::writeFile(file, old));
    EXPECT_FALSE(
        settings::rewriteSetting(file, "Falqueron.exe", QString::fromUtf8("C:\\\u0418.exe")));
    EXPECT_EQ(testsupport::readFile(file), old);
}

struct UsableCase {
    const char *name;
    QByteArray content; // written to "f" unless empty and `create` is false
    // Tells a missing file from an empty one, which the content alone cannot.
    bool create;
    bool usable;
};

class UsablePathTest : public ::testing::TestWithParam<UsableCase> {};

TEST_P(UsablePathTest, NonEmptyExistingFileOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    if (GetParam().create) {
        ASSERT_TRUE(testsupport::writeFile(path, GetParam().content));
    }
    EXPECT_EQ(settings::isUsable(path), GetParam().usable);
}

INSTANTIATE_TEST_SUITE_P(Paths, UsablePathTest,
                         ::testing::Values(UsableCase{"OneByte", "x", true, true},
                                           UsableCase{"EmptyFile", "", true, false},
                                           UsableCase{"Missing", "", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(UsablePath, EmptyPathAndFolderAreNot)
{
    QTemporaryDir dir;
    EXPECT_FALSE(settings::isUsable(QString()));
    EXPECT_FALSE(settings::isUsable(dir.path()));
}

} // namespace
