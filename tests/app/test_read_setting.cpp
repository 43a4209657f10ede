/*
 * Checks how a value is found among lines of the form key=value, first on lists of lines and then
 * on a real file. The table goes through settings::valueOf, and the file test through
 * settings::readSetting, where line ends and unreadable paths come in as well.
 */
#include "game/settings_file.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct SettingCase {
    const char *name;
    QStringList lines;
    const char *key;
    QString value;
};

class ReadSettingTest : public ::testing::TestWithParam<SettingCase> {};

TEST_P(ReadSettingTest, GivesValue)
{
    EXPECT_EQ(settings::valueOf(GetParam().lines, QString::fromLatin1(GetParam().key)),
              GetParam().value);
}

const char *Exe = "Falqueron.exe";
const char *Ini = "User.ini";

// A line is cut at its first equals sign and spaces, but not tabs, are trimmed on both sides. So
// "IRCPassword= = " gives " = " and then "=". The last line with the key wins, even with an empty
// value, while a key without an equals sign does not count as a line for it.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadSettingTest,
    ::testing::Values(
        SettingCase{"SpacesTrimmed",
                    {"Falqueron.exe=  C:\\Games\\Velmora\\Falqueron.exe  "},
                    Exe,
                    "C:\\Games\\Velmora\\Falqueron.exe"},
        SettingCase{"TabsKept", {"Falqueron.exe=\tC:\\a \t"}, Exe, "\tC:\\a \t"},
        SettingCase{"KeyIgnoresCase", {"FALQUERON.EXE=C:\\x"}, Exe, "C:\\x"},
        SettingCase{"UserIniMixedCase", {"User.ini=a"}, Ini, "a"},
        SettingCase{"UserIniUpperCase", {"USER.INI=b"}, Ini, "b"},
        SettingCase{"UserIniLowerCase", {"user.ini=c"}, Ini, "c"},
        SettingCase{"SpacesAroundTheKey", {"  Falqueron.exe  =C:\\x"}, Exe, "C:\\x"},
        SettingCase{"SpacedPassword", {"IRCPassword = hunter2"}, "IRCPassword", "hunter2"},
        SettingCase{"TabInTheKeyKept", {"Falqueron.exe\t=C:\\x"}, Exe, ""},
        SettingCase{"FurtherEqualsKept",
                    {"Falqueron.exe=C:\\a=b\\Falqueron.exe"},
                    Exe,
                    "C:\\a=b\\Falqueron.exe"},
        SettingCase{"PasswordEndingInEquals", {"IRCPassword=s3cr=t=="}, "IRCPassword", "s3cr=t=="},
        SettingCase{"OnlyEquals", {"IRCPassword= = "}, "IRCPassword", "="},
        SettingCase{
            "LaterLineWins", {"Falqueron.exe=C:\\one", "Falqueron.exe=C:\\two"}, Exe, "C:\\two"},
        SettingCase{"LaterEmptyOverrides", {"Falqueron.exe=C:\\one", "Falqueron.exe="}, Exe, ""},
        SettingCase{
            "BareKeyGivesNothing", {"Falqueron.exe=C:\\one", "Falqueron.exe"}, Exe, "C:\\one"},
        SettingCase{"OtherKeysIgnored", {"user.ini=u", "Falqueron.exe=e", ""}, Ini, "u"},
        SettingCase{"NoLines", {}, Exe, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReadSetting, ReadsFileWithAnyLineEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    // Qt compares a null string equal to an empty one, so this asks for no text and does not tell
    // the two apart.
    EXPECT_EQ(settings::readSetting(path, "user.ini"), QString()); // missing file

    // The lines end differently on purpose, and the space before the second line end must be
    // trimmed like any other.
    ASSERT_TRUE(testsupport::writeFile(path, "Falqueron.exe=C:\\g.exe\nuser.ini= D:\\u.ini \r\n"));
    EXPECT_EQ(settings::readSetting(path, "Falqueron.exe"), "C:\\g.exe");
    EXPECT_EQ(settings::readSetting(path, "User.ini"), "D:\\u.ini");
    EXPECT_EQ(settings::readSetting(dir.path(), "User.ini"), QString()); // a folder: no lines
}

} // namespace
