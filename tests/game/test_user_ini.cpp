/*
 * Pins down how server addresses get into a user.ini: which lines count as address lines, which
 * paths are accepted, and what an update does to the remaining content. Two value tables and two
 * list tests call userini on strings alone. The fixture tests go through updateFile on a path in a
 * temporary folder and compare the raw bytes read back, so line endings, encoding and the closing
 * empty line count too. Both failure results are checked together with proof that the existing
 * content survived.
 */
#include "game/user_ini.h"
#include "game_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// name becomes the test's suffix in GoogleTest, so it must be unique within its table and hold
// only letters, digits or underscores.
struct LineCase {
    const char *name;
    QString line;
    bool address;
};

class AddressLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(AddressLineTest, ByItsFirstTwoFields)
{
    EXPECT_EQ(userini::isAddressLine(GetParam().line), GetParam().address);
}

// Fields are cut at each single space: "sets  address_0" gives "sets", "" and "address_0", so its
// second field is empty and the line is no address line. Bytes c5 bf are U+017F, which Unicode
// case folding turns into s; a comparison that folds it would fail both LongS cases. The first of
// these literals is split because the hex escape would otherwise swallow the following e.
INSTANTIATE_TEST_SUITE_P(
    Lines, AddressLineTest,
    ::testing::Values(LineCase{"Plain", "sets address_0 192.0.2.200", true},
                      LineCase{"UpperCase", "SETS ADDRESS_3 192.0.2.3", true},
                      LineCase{"MixedCase", "Sets Address_0 192.0.2.4", true},
                      LineCase{"NothingAfterPrefix", "sets address_", true},
                      LineCase{"RestPlaysNoPart", "sets address_x  anything\tat all", true},
                      LineCase{"NotSets", "set address_0 192.0.2.99", false},
                      LineCase{"SecondFieldNoUnderscore", "sets address 192.0.2.50", false},
                      LineCase{"Addresses", "sets addresses 192.0.2.5", false},
                      LineCase{"TwoSpacesMakeEmptyField", "sets  address_0 192.0.2.1", false},
                      LineCase{"LeadingSpace", " sets address_2 192.0.2.202", false},
                      LineCase{"TabIsNoSeparator", "sets\taddress_0 192.0.2.1", false},
                      LineCase{"LongSIsNoS",
                               QString::fromUtf8("\xc5\xbf"
                                                 "ets address_1 x"),
                               false},
                      LineCase{"LongSInPrefixIsNoS", QString::fromUtf8("sets addre\xc5\xbfs_1 x"),
                               false},
                      LineCase{"NoSpace", "sets", false}, LineCase{"SpacesOnly", "   ", false},
                      LineCase{"Empty", "", false}),
    [](const auto &info) { return std::string(info.param.name); });

struct NameCase {
    const char *name;
    QString path;
    bool accepted;
};

class UserIniNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(UserIniNameTest, EndsInUserIni)
{
    EXPECT_EQ(userini::hasUserIniName(GetParam().path), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UserIniNameTest,
    ::testing::Values(NameCase{"Plain", "C:\\Games\\Velmora\\System\\user.ini", true},
                      NameCase{"UpperCase", "C:\\Games\\USER.INI", true},
                      NameCase{"LongerName", "C:\\Games\\otheruser.ini", true},
                      NameCase{"NameAlone", "user.ini", true},
                      NameCase{"Backup", "C:\\Games\\user.ini.bak", false},
                      NameCase{"OtherExtension", "C:\\Games\\user.txt", false},
                      NameCase{"Short", "ser.ini", false}, NameCase{"Cancelled", "", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UserIniUpdate, ExampleOfTheGame)
{
    // Entries 0 and 3 go as address lines and entry 2 because it is empty; the four near misses
    // stay in their order.
    const QStringList old = {"sets address_0 192.0.2.200", "set address_0 192.0.2.99", "",
                             "Sets Address_1 192.0.2.201", "sets address 192.0.2.50",  "sets",
                             " sets address_2 192.0.2.202"};
    // New lines follow the kept ones, numbered from 0 in the order of the addresses given.
    const QStringList expected = {
        "set address_0 192.0.2.99",    "sets address 192.0.2.50",   "sets",
        " sets address_2 192.0.2.202", "sets address_0 192.0.2.10", "sets address_1 192.0.2.11"};
    EXPECT_EQ(userini::updatedLines(old, {"192.0.2.10", "192.0.2.11"}), expected);
}

TEST(UserIniUpdate, NoAddressesRemovesEveryAddressLine)
{
    // Two spaces are not an empty line, so that entry stays.
    EXPECT_EQ(userini::updatedLines({"[Game]", "SETS ADDRESS_9 x", "  ", "sets address_1 y"}, {}),
              QStringList({"[Game]", "  "}));
}

class UserIniFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
    // Built from dir, so it must be declared after it. Only the path is formed here; no file
    // exists until a test makes one.
    QString file = dir.filePath("user.ini");
};

TEST_F(UserIniFileTest, RepeatedUpdateLeavesFileUnchanged)
{
    // Mixes three line endings, all of which end a line; the result uses \n throughout, as the
    // first line does.
    ASSERT_TRUE(testsupport::writeFile(file, "[Net]\nsets address_0 10.0.0.1\r\n\r\nName=Ace\r"));
    const QStringList rows = {"192.0.2.1", "192.0.2.2", "192.0.2.3"};
    ASSERT_EQ(userini::updateFile(file, rows), userini::UpdateResult::Updated);
    const QByteArray first = testsupport::readFile(file);
    EXPECT_EQ(first, "[Net]\nName=Ace\nsets address_0 192.0.2.1\nsets address_1 192.0.2.2\n"
                     "sets address_2 192.0.2.3\n\n");
    // The second run removes the three address lines and the closing empty line, then adds them
    // again, so nothing piles up.
    ASSERT_EQ(userini::updateFile(file, rows), userini::UpdateResult::Updated);
    EXPECT_EQ(testsupport::readFile(file), first);
}

TEST_F(UserIniFileTest, MissingFileCreatedWithAddressLinesAlone)
{
    ASSERT_EQ(userini::updateFile(file, {"192.0.2.7"}), userini::UpdateResult::Updated);
    // A missing file counts as empty, and with no line ending to go by the lines get \r\n.
    EXPECT_EQ(testsupport::readFile(file), "sets address_0 192.0.2.7\r\n\r\n");
}

TEST_F(UserIniFileTest, Latin1LinesKeepTheirBytes)
{
    // A lone fc byte is not valid UTF-8; decoding it as such would lose it.
    ASSERT_TRUE(testsupport::writeFile(file, "Pilot=J\xfcrgen\r\n"));
    ASSERT_EQ(userini::updateFile(file, {"192.0.2.7"}), userini::UpdateResult::Updated);
    EXPECT_EQ(testsupport::readFile(file), "Pilot=J\xfcrgen\r\nsets address_0 192.0.2.7\r\n\r\n");
}

// A byte order mark in front of a file that is not valid UTF-8 is no part of its first line, so
// an address line there goes at once; the mark stays the file's.
TEST_F(UserIniFileTest, ByteOrderMarkBeforeLatin1AddressLine)
{
    ASSERT_TRUE(
        testsupport::writeFile(file, "\xef\xbb\xbfSETS ADDRESS_9 x\r\nPilot=J\xfcrgen\r\n"));
    ASSERT_EQ(userini::updateFile(file, {"192.0.2.7"}), userini::UpdateResult::Updated);
    const QByteArray first = testsupport::readFile(file);
    EXPECT_EQ(first, "\xef\xbb\xbfPilot=J\xfcrgen\r\nsets address_0 192.0.2.7\r\n\r\n");
    // Now the mark stands directly before a kept line, and must be neither doubled nor dropped.
    ASSERT_EQ(userini::updateFile(file, {"192.0.2.7"}), userini::UpdateResult::Updated);
    EXPECT_EQ(testsupport::readFile(file), first);
}

TEST_F(UserIniFileTest, UnreadableFileNeverOverwritten)
{
    // A folder at the path exists but cannot be read as a file, whatever the user's rights.
    ASSERT_TRUE(QDir().mkpath(file));
    EXPECT_EQ(userini::updateFile(file, {"192.0.2.7"}), userini::UpdateResult::NotReadable);
    EXPECT_TRUE(QFileInfo(file).isDir());

    if (!gametest::permissionBitsBlockWrites(dir.path()))
        return; // the rest needs permission bits that hold for this user
    const QString locked = dir.filePath("locked/user.ini");
    ASSERT_TRUE(testsupport::writeFile(locked, "keep\r\n"));
    // Write-only: a write could succeed here, so taking the failed read for an empty file would
    // destroy the content.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    EXPECT_EQ(userini::updateFile(locked, {"192.0.2.7"}), userini::UpdateResult::NotReadable);
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(testsupport::readFile(locked), "keep\r\n");
}

TEST_F(UserIniFileTest, FileThatCannotBeWrittenReported)
{
    const QString plain = dir.filePath("plain");
    ASSERT_TRUE(testsupport::writeFile(plain, "keep"));
    // A regular file stands where the folder should be, so the target cannot be created; the
    // failure is reported as one of writing, not reading.
    EXPECT_EQ(userini::updateFile(plain + "/user.ini", {"192.0.2.7"}),
              userini::UpdateResult::NotWritten);
    EXPECT_EQ(testsupport::readFile(plain), "keep");
}

} // namespace
