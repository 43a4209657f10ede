// The atomic rewrite where every system has the same semantics; a file the player made read-only
// (on Windows its read-only attribute, the one bit of a mode there) is never written.
#include "common/file_write.h"
#include "game_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FileWriteTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so nothing is written through
    // paths of a folder that was not made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
};

TEST_F(FileWriteTest, ReplacesContentLeavingNothingBeside)
{
    // The old content is longer than the new, so a write that did not shorten the file would leave
    // a tail behind "new".
    ASSERT_TRUE(testsupport::writeFile(path("user.ini"), "a much longer old content\r\n"));
    EXPECT_TRUE(filewrite::replaceWhole(path("user.ini"), "new\r\n"));
    EXPECT_EQ(testsupport::readFile(path("user.ini")), "new\r\n");
    // Hidden entries are listed too, so a leftover temporary file shows up even when its name
    // starts with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"user.ini"});
}

TEST_F(FileWriteTest, FailsWhereNoFileCanBe)
{
    // Work as root too: no permission bit is needed to make these fail.
    ASSERT_TRUE(testsupport::writeFile(path("plain"), "keep"));
    EXPECT_FALSE(filewrite::replaceWhole(path("plain/user.ini"), "x"));
    EXPECT_EQ(testsupport::readFile(path("plain")), "keep");

    // Here the name itself is taken by a folder, which must be neither replaced nor removed.
    ASSERT_TRUE(QDir().mkpath(path("folder.ini")));
    EXPECT_FALSE(filewrite::replaceWhole(path("folder.ini"), "x"));
    EXPECT_TRUE(QFileInfo(path("folder.ini")).isDir());
}

// Refused whoever runs the program: root may write any file, but not the player's read-only one.
TEST_F(FileWriteTest, ReadOnlyFileUntouched)
{
    ASSERT_TRUE(testsupport::writeFile(path("user.ini"), "old\r\n"));
    ASSERT_TRUE(QFile::setPermissions(path("user.ini"), QFileDevice::ReadOwner));
    EXPECT_FALSE(filewrite::replaceWhole(path("user.ini"), "new\r\n"));
    EXPECT_FALSE(QFile::permissions(path("user.ini")).testFlag(QFileDevice::WriteOwner));
    EXPECT_EQ(testsupport::readFile(path("user.ini")), "old\r\n");
    ASSERT_TRUE(
        QFile::setPermissions(path("user.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"user.ini"});
}

// A writable file stays writable: on Windows the rewrite gets no read-only attribute of its own.
TEST_F(FileWriteTest, WritableFileStaysWritable)
{
    ASSERT_TRUE(testsupport::writeFile(path("user.ini"), "old\r\n"));
    EXPECT_TRUE(filewrite::replaceWhole(path("user.ini"), "new\r\n"));
    EXPECT_TRUE(QFileInfo(path("user.ini")).isWritable());
    EXPECT_TRUE(filewrite::replaceWhole(path("user.ini"), "newer\r\n"));
    EXPECT_EQ(testsupport::readFile(path("user.ini")), "newer\r\n");
}

TEST_F(FileWriteTest, LinesInLatin1OrUtf8)
{
    const textlines::Format latin1{textlines::Encoding::Latin1};
    EXPECT_TRUE(filewrite::writeLines(path("a"), {"caf\u00e9"}, latin1));
    EXPECT_EQ(testsupport::readFile(path("a")), "caf\xe9\r\n\r\n");
    EXPECT_TRUE(filewrite::writeLines(path("a"), {"caf\u00e9"}, {}));
    EXPECT_EQ(testsupport::readFile(path("a")), "caf\xc3\xa9\r\n\r\n");
    EXPECT_FALSE(filewrite::writeLines(path("a"), {"\u0418"}, latin1));
    EXPECT_EQ(testsupport::readFile(path("a")), "caf\xc3\xa9\r\n\r\n");
}

} // namespace
