// The atomic rewrite's Unix semantics: the whole mode kept, the owner where this process may,
// writes through symbolic links (Windows has the read-only attribute alone, and QFile::link makes a
// shortcut there: test_file_write covers what both have).
#include "common/file_write.h"
#include "game_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileWriteTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
};

// The permission bits that say the file's owner, group and others may read or write it.
QFileDevice::Permissions modeOf(const QString &path)
{
    const QFileDevice::Permissions bits = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther;
    return QFile::permissions(path) & bits;
}

TEST_F(FileWriteTest, KeepsTheMode)
{
    using P = QFileDevice;
    for (const QFileDevice::Permissions mode :
         {P::ReadOwner | P::WriteOwner, P::ReadOwner | P::WriteOwner | P::ReadGroup | P::ReadOther,
          P::WriteOwner | P::ReadGroup | P::WriteGroup,
          P::ReadOwner | P::WriteOwner | P::WriteOther}) {
        SCOPED_TRACE(testing::Message() << std::hex << mode.toInt());
        ASSERT_TRUE(testsupport::writeFile(path("user.ini"), "old\r\n"));
        ASSERT_TRUE(QFile::setPermissions(path("user.ini"), mode));
        EXPECT_TRUE(filewrite::replaceWhole(path("user.ini"), "new\r\n"));
        EXPECT_EQ(modeOf(path("user.ini")), mode);
        ASSERT_TRUE(QFile::setPermissions(path("user.ini"), P::ReadOwner | P::WriteOwner));
        EXPECT_EQ(testsupport::readFile(path("user.ini")), "new\r\n");
    }
}

// Root rewriting a player's file leaves it the player's, with every bit of its mode.
TEST_F(FileWriteTest, KeepsOwnerAndSpecialBitsWhereThisProcessMay)
{
    const QByteArray file = QFile::encodeName(path("user.ini"));
    ASSERT_TRUE(testsupport::writeFile(path("user.ini"), "old\r\n"));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(file.constData(), 4321, 4322), 0);
    }
    ASSERT_EQ(::chmod(file.constData(), 02640), 0);

    EXPECT_TRUE(filewrite::replaceWhole(path("user.ini"), "new\r\n"));

    struct stat after = {};
    ASSERT_EQ(::stat(file.constData(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 02640u);
    if (root) {
        EXPECT_EQ(after.st_uid, 4321u);
        EXPECT_EQ(after.st_gid, 4322u);
    }
    EXPECT_EQ(testsupport::readFile(path("user.ini")), "new\r\n");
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

// Refused whoever runs the program: root may write any file, but not the player's read-only one.
TEST_F(FileWriteTest, FileItsOwnerMayNotWriteUntouched)
{
    using P = QFileDevice;
    for (const QFileDevice::Permissions mode :
         {P::Permissions(P::ReadOwner), P::ReadOwner | P::ReadGroup | P::ReadOther,
          P::ReadOwner | P::WriteGroup | P::WriteOther}) {
        SCOPED_TRACE(testing::Message() << std::hex << mode.toInt());
        ASSERT_TRUE(testsupport::writeFile(path("user.ini"), "old\r\n"));
        ASSERT_TRUE(QFile::setPermissions(path("user.ini"), mode));
        EXPECT_FALSE(filewrite::replaceWhole(path("user.ini"), "new\r\n"));
        EXPECT_EQ(modeOf(path("user.ini")), mode);
        EXPECT_EQ(testsupport::readFile(path("user.ini")), "old\r\n");
        ASSERT_TRUE(QFile::setPermissions(path("user.ini"), P::ReadOwner | P::WriteOwner));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"user.ini"});
}

} // namespace
