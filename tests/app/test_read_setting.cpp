/*
 * Checks how settings are found in lines of text, first from lists given in the code, then from
 * files, and last through chatSettings. settings::readFile turns a file into lines and
 * settings::valueOf picks the value of one key; readSetting joins the two. chatSettings never sees
 * the file: it gets a function that looks up a key and a folder, and fills in defaults for what is
 * not found. The file tests write their own file in a temporary folder.
 */
#include "chat/chat_settings.h"
#include "game/settings_file.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The value of one key in a settings file, read once.
QString readSetting(const QString &path, const char *keyName)
{
    // Reads the file anew at each call, so a test can rewrite it and ask again.
    return settings::valueOf(settings::readFile(path).lines, QString::fromLatin1(keyName));
}

struct SettingCase {
    // Becomes part of the test's name, so it may hold only letters and digits and must differ from
    // the other cases.
    const char *name;
    QStringList lines;
    const char *key;
    // An empty value stands for an absent key as well, since QString compares null and empty as
    // equal.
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

// The line is split at its first equals sign, so C:\a=b\Falqueron.exe comes through whole. Around
// the key any white space goes, and a byte order mark too; around the value only spaces do, so a
// tab there is kept, along with a space inside it. The last line with the key and an equals sign
// wins, even if its value is empty, while the bare key without the sign does not count.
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
        SettingCase{"TabAfterTheKey", {"Falqueron.exe\t=C:\\x"}, Exe, "C:\\x"},
        // A slipped key must still be found: else IRCTLS=yes would go unseen.
        SettingCase{"TabBeforeTheKey", {"\tIRCTLS=yes"}, "IRCTLS", "yes"},
        SettingCase{
            "NoBreakSpaceAroundTheKey", {"\u00a0IRCServer\u00a0=irc.x"}, "IRCServer", "irc.x"},
        SettingCase{"ByteOrderMarkBeforeTheKey", {"\ufeffIRCTLS=yes"}, "IRCTLS", "yes"},
        SettingCase{"WhiteSpaceInsideTheKeyIsNoMatch", {"IRC TLS=yes"}, "IRCTLS", ""},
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
    EXPECT_EQ(readSetting(path, "user.ini"), QString()); // missing file

    // One line ends in \n and the other in \r\n. Only spaces are trimmed from a value, so a \r
    // left over would stay, and the space before it too.
    ASSERT_TRUE(testsupport::writeFile(path, "Falqueron.exe=C:\\g.exe\nuser.ini= D:\\u.ini \r\n"));
    EXPECT_EQ(readSetting(path, "Falqueron.exe"), "C:\\g.exe");
    EXPECT_EQ(readSetting(path, "User.ini"), "D:\\u.ini");
    EXPECT_EQ(readSetting(dir.path(), "User.ini"), QString()); // a folder: no lines
}

// Windows' editors save "Unicode" as UTF-16 with its mark: the keys are read from it as from any
// other file, so IRCTLS=yes still holds.
TEST(ReadSetting, ReadsUtf16WithItsMark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    const QString text = QStringLiteral("\tIRCTLS=yes\r\nIRCServer=irc.example.org\r\n");
    for (const bool little : {true, false}) {
        // The mark FF FE announces the low byte first, FE FF the high byte first.
        QByteArray bytes = little ? QByteArray("\xff\xfe") : QByteArray("\xfe\xff");
        for (const QChar c : text) {
            // Splits each unit by hand, so the bytes do not depend on the machine: the letter I,
            // U+0049, becomes 49 00 in the first round and 00 49 in the second.
            const char high = static_cast<char>(c.unicode() >> 8);
            const char low = static_cast<char>(c.unicode() & 0xff);
            bytes += little ? low : high;
            bytes += little ? high : low;
        }
        ASSERT_TRUE(testsupport::writeFile(path, bytes));
        EXPECT_EQ(readSetting(path, "IRCTLS"), "yes");
        EXPECT_EQ(readSetting(path, "IRCServer"), "irc.example.org");
    }
}

TEST(ReadSetting, FileOverOneMebibyteGivesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    const QByteArray entry = "IRCServer=irc.example.org\r\n";
    // Padded with spaces to exactly MaxFileBytes, the largest size that is still read. The padding
    // forms a line without an equals sign and so changes no setting.
    ASSERT_TRUE(testsupport::writeFile(
        path, entry + QByteArray(settings::MaxFileBytes - entry.size(), ' ')));
    EXPECT_EQ(readSetting(path, "IRCServer"), "irc.example.org");
    // One byte more. The entry still stands at the very start, but nothing of the file may be
    // used.
    ASSERT_TRUE(testsupport::writeFile(
        path, entry + QByteArray(settings::MaxFileBytes - entry.size() + 1, ' ')));
    EXPECT_TRUE(settings::readFile(path).tooLarge);
    EXPECT_EQ(readSetting(path, "IRCServer"), QString());
}

// The chat settings come from one read of the file: a slipped key still turns TLS on (and with
// it the TLS port), so the password never goes out in the clear.
TEST(ChatSettings, FromTheFilesLines)
{
    const QStringList lines = {"\ufeff\tIRCTLS=yes", "\u00a0IRCServer = irc.example.org",
                               "IRCPassword=s3cr=t", "IRCCACertificates=ca.pem",
                               "ReconnectWait=0.5"};
    // The folder is the base for relative paths: ca.pem becomes a path inside it.
    const chat::ChatSettings read = chat::chatSettings(
        [&](const QString &key) { return settings::valueOf(lines, key); }, "/games/doodahrix");
    EXPECT_EQ(read.server, "irc.example.org");
    EXPECT_TRUE(read.tls);
    // No port is given in the lines, so it follows from TLS being on.
    EXPECT_EQ(read.port, chat::TlsPort);
    EXPECT_EQ(read.password, "s3cr=t");
    EXPECT_EQ(read.caFile, QDir::cleanPath(QDir("/games/doodahrix").absoluteFilePath("ca.pem")));
    // The file gives the wait in seconds, fractions allowed: 0.5 becomes 500 ms.
    EXPECT_EQ(read.reconnectWaitMs, 500);

    // A lookup that finds nothing stands for a missing or empty file, and each setting must fall
    // back to its default: no TLS, therefore the plain port, and a wait of five seconds.
    const chat::ChatSettings empty =
        chat::chatSettings([](const QString &) { return QString(); }, "/games/doodahrix");
    EXPECT_EQ(empty.server, "irc.afternet.org");
    EXPECT_EQ(empty.password, "pass");
    EXPECT_FALSE(empty.tls);
    EXPECT_EQ(empty.port, chat::PlainPort);
    EXPECT_EQ(empty.reconnectWaitMs, 5000);
}

} // namespace
