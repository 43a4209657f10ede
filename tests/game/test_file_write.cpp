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
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
};

TEST_F(FileWriteTest, ReplacesContentLeavingNothingBeside)
{
    ASSERT_TRUE(testsupport::writeFile(path("user.ini"), "a much longer old content\r\n"));
    EXPECT_TRUE(filewrite::replaceWhole(path("user.ini"), "new\r\n"));
    EXPECT_EQ(testsupport::readFile(path("user.ini")), "new\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"user.ini"});
}

TEST_F(FileWriteTest, KeepsPermissions)
{
    const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(testsupport::writeFile(path("user.ini"), "old\r\n"));
    ASSERT_TRUE(QFile::setPermissions(path("user.ini"), shared));
    EXPECT_TRUE(filewrite::replaceWhole(path("user.ini"), "new\r\n"));
    EXPECT_EQ(QFile::permissions(path("user.ini")) & ~QFileDevice::Permissions(0x0f00), shared);
}

TEST_F(FileWriteTest, WritesThroughSymbolicLinksKeepingThem)
{
    ASSERT_TRUE(testsupport::writeFile(path("game/user.ini"), "old\r\n"));
    // A link with a relative target, and a link to that link.
    ASSERT_TRUE(QFile::link(QStringLiteral("game/user.ini"), path("near.ini")));
    ASSERT_TRUE(QFile::link(path("near.ini"), path("far.ini")));

    EXPECT_TRUE(filewrite::replaceWhole(path("far.ini"), "new\r\n"));
    EXPECT_TRUE(QFileInfo(path("far.ini")).isSymbolicLink());
    EXPECT_TRUE(QFileInfo(path("near.ini")).isSymbolicLink());
    EXPECT_EQ(testsupport::readFile(path("game/user.ini")), "new\r\n");
    EXPECT_EQ(filewrite::writeTarget(path("far.ini")), path("game/user.ini"));
}

TEST_F(FileWriteTest, LoopOfLinksIsNotWritten)
{
    ASSERT_TRUE(QFile::link(path("b.ini"), path("a.ini")));
    ASSERT_TRUE(QFile::link(path("a.ini"), path("b.ini")));
    EXPECT_FALSE(filewrite::replaceWhole(path("a.ini"), "x"));
    EXPECT_TRUE(QFileInfo(path("a.ini")).isSymbolicLink());
}

TEST_F(FileWriteTest, FailsWhereNoFileCanBe)
{
    // Work as root too: no permission bit is needed to make these fail.
    ASSERT_TRUE(testsupport::writeFile(path("plain"), "keep"));
    EXPECT_FALSE(filewrite::replaceWhole(path("plain/user.ini"), "x"));
    EXPECT_EQ(testsupport::readFile(path("plain")), "keep");

    ASSERT_TRUE(QDir().mkpath(path("folder.ini")));
    EXPECT_FALSE(filewrite::replaceWhole(path("folder.ini"), "x"));
    EXPECT_TRUE(QFileInfo(path("folder.ini")).isDir());
}

TEST_F(FileWriteTest, ReadOnlyFileUntouched)
{
    if (!gametest::permissionBitsBlockWrites(dir.path()))
        GTEST_SKIP() << "permission bits do not stop this user from writing";
    ASSERT_TRUE(testsupport::writeFile(path("user.ini"), "old\r\n"));
    ASSERT_TRUE(QFile::setPermissions(path("user.ini"), QFileDevice::ReadOwner));
    EXPECT_FALSE(filewrite::replaceWhole(path("user.ini"), "new\r\n"));
    EXPECT_EQ(testsupport::readFile(path("user.ini")), "old\r\n");
    EXPECT_EQ(QFile::permissions(path("user.ini")) & ~QFileDevice::Permissions(0x0f00),
              QFileDevice::ReadOwner);
}

TEST_F(FileWriteTest, LinesInLatin1OrUtf8)
{
    EXPECT_TRUE(filewrite::writeLines(path("a"), {"caf\u00e9"}, true));
    EXPECT_EQ(testsupport::readFile(path("a")), "caf\xe9\r\n\r\n");
    EXPECT_TRUE(filewrite::writeLines(path("a"), {"caf\u00e9"}, false));
    EXPECT_EQ(testsupport::readFile(path("a")), "caf\xc3\xa9\r\n\r\n");
    EXPECT_FALSE(filewrite::writeLines(path("a"), {"\u0418"}, true));
    EXPECT_EQ(testsupport::readFile(path("a")), "caf\xc3\xa9\r\n\r\n");
}

} // namespace
