#include "game/game_launcher.h"
#include "game_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

struct FolderCase {
    const char *name;
    QString executable;
    QString folder;
};

class WorkingFolderTest : public ::testing::TestWithParam<FolderCase> {};

// The folder is what remains after cutting 13 characters, the length of Falqueron.exe, off the
// end. No separator is looked for and the cut characters are not compared, so a name of another
// length gives a wrong folder.
TEST_P(WorkingFolderTest, CutsTheLengthOfTheExpectedName)
{
    EXPECT_EQ(launcher::workingFolderOf(GetParam().executable), GetParam().folder);
}

// C:\Games\Velmora\game.exe has 25 characters, so the cut leaves 12, C:\Games\Vel, which ends
// inside the folder's name. C:\a.exe has 8, fewer than the 13 to be cut, and must give an empty
// folder.
INSTANTIATE_TEST_SUITE_P(
    Paths, WorkingFolderTest,
    ::testing::Values(
        FolderCase{"ExpectedName", "C:\\Games\\Velmora\\Falqueron.exe", "C:\\Games\\Velmora\\"},
        FolderCase{"NameNotExamined", "C:\\Games\\Velmora\\falqueron.EXE", "C:\\Games\\Velmora\\"},
        FolderCase{"ShorterNameCutsIntoFolder", "C:\\Games\\Velmora\\game.exe", "C:\\Games\\Vel"},
        FolderCase{"SlashesToo", "/home/ace/Velmora/Falqueron.exe", "/home/ace/Velmora/"},
        FolderCase{"JustTheName", "Falqueron.exe", ""},
        FolderCase{"ShorterThanTheName", "C:\\a.exe", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LaunchCommand, ExecutableAloneOrThroughLaunchWith)
{
    EXPECT_EQ(launcher::commandFor("/g/Falqueron.exe", "", "/g/"),
              (launcher::Command{"/g/Falqueron.exe", {}, "/g/"}));
    EXPECT_EQ(launcher::commandFor("/g/Falqueron.exe", "wine", "/g/"),
              (launcher::Command{"wine", {"/g/Falqueron.exe"}, "/g/"}));
}

TEST(LaunchLength, ExactlyTheSupportedVersion)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Falqueron.exe");
    for (const qint64 length : {290815, 290817, 0}) {
        ASSERT_TRUE(testsupport::writeFile(file, QByteArray(length, 'x')));
        EXPECT_FALSE(launcher::hasExpectedLength(file)) << length;
    }
    ASSERT_TRUE(testsupport::writeFile(file, QByteArray(290816, 'x')));
    EXPECT_TRUE(launcher::hasExpectedLength(file));
    EXPECT_FALSE(launcher::hasExpectedLength(dir.filePath("missing.exe")));
    EXPECT_FALSE(launcher::hasExpectedLength(QString()));
}

using LaunchErrorTest = gametest::WindowFixture;

// A file of the supported length that is no program: the error names it as the system writes
// its path, on Windows with backslashes.
TEST_F(LaunchErrorTest, FailedStartNamesTheGameAsTheSystemWritesIt)
{
    const QString game = path("Velmora Games/Falqueron.exe");
    ASSERT_TRUE(testsupport::writeFile(game, QByteArray(290816, 'x')));
    writeSettings("Falqueron.exe=" + game.toUtf8() + "\r\nLaunchWith=\r\n");

    form.cmdRunGame->click();

    const QString text = status();
    EXPECT_TRUE(text.startsWith("Error: Falqueron.exe could not be started. The game " +
                                QDir::toNativeSeparators(game) + " could not be started: "))
        << text.toStdString();
    expectOnlyError(text);
}

#ifndef Q_OS_WIN

// A stand-in game: a shell script that writes its working directory and arguments to a record
// file, padded with a comment to the length asked for.
class LaunchButtonTest : public gametest::WindowFixture {
protected:
    void SetUp() override
    {
        gametest::WindowFixture::SetUp();
        gameFolder = path("Velmora Games");
        elsewhere = path("elsewhere");
        record = path("record.txt");
        ASSERT_TRUE(QDir().mkpath(gameFolder));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        // Starting away from the game's folder makes a change of working directory visible;
        // otherwise a launcher that never changed it would pass.
        ASSERT_TRUE(QDir::setCurrent(elsewhere));
    }

    // Writes the script to the file, makes it executable and returns its path. The record is
    // written under a .part name and then renamed, so a record that exists is complete and the
    // waiting test cannot read half of it.
    QString standIn(const QString &file, qint64 length = 0)
    {
        QByteArray script = "#!/bin/sh\n{ pwd -P; echo \"$#\"; for a in \"$@\"; do echo \"$a\"; "
                            "done; } > '" +
                            record.toUtf8() + ".part' && mv '" + record.toUtf8() + ".part' '" +
                            record.toUtf8() + "'\nexit 0\n";
        // The padding brings the file to exactly the length: one # opens the comment, length -
        // size - 2 more follow, and a newline ends it. A script of 200 bytes padded to 290816 gets
        // 1 + 290614 + 1. It stands after exit 0, so it is not run.
        if (length > script.size())
            script += '#' + QByteArray(length - script.size() - 2, '#') + '\n';
        EXPECT_TRUE(testsupport::writeFile(file, script));
        EXPECT_TRUE(QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner));
        return file;
    }

    // The stand-in's record: its working directory, then its arguments.
    QStringList waitForRecord()
    {
        // On a timeout the macro leaves its function with a bare return, which a method returning
        // a list may not do. The lambda takes that return, so existence is tested again below.
        [this] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000); }();
        if (!QFile::exists(record))
            return {"no record"};
        QStringList lines = QString::fromUtf8(testsupport::readFile(record)).split(u'\n');
        lines.removeLast();
        return lines;
    }

    // The script's pwd -P prints the path with symbolic links resolved, so an expected folder must
    // be resolved before the two are compared.
    QString canonical(const QString &folder) const { return QDir(folder).canonicalPath(); }

    QString gameFolder;
    QString elsewhere;
    QString record;
};

TEST_F(LaunchButtonTest, ChosenFileOfTheLengthStartsInItsFolderAndIsRemembered)
{
    writeSettings("Falqueron.exe=\r\nuser.ini=\r\nLaunchWith=\r\n");
    const QString game = standIn(gameFolder + "/Falqueron.exe", launcher::ExpectedLength);
    ASSERT_EQ(QFileInfo(game).size(), 290816);
    dialogs::queueOpenFileAnswer(game);

    form.cmdRunGame->click();

    EXPECT_EQ(waitForRecord(), QStringList({canonical(gameFolder), "0"}));
    EXPECT_EQ(dialogs::openFileFilters(), QList<QString>{"Falqueron.exe"});
    EXPECT_TRUE(dialogs::shownMessages().isEmpty());
    EXPECT_EQ(status(), "Launched Velmora Falqueron.");
    EXPECT_EQ(canonical(QDir::currentPath()), canonical(gameFolder));
    EXPECT_EQ(settingsBytes(),
              "Falqueron.exe=" + game.toUtf8() + "\r\nuser.ini=\r\nLaunchWith=\r\n\r\n");
}

TEST_F(LaunchButtonTest, AnyNameAcceptedAndAMissingFolderLeavesTheWorkingDirectory)
{
    writeSettings("Falqueron.exe=\r\n");
    // 11 characters: the cut ends inside the folder's name, which names no folder.
    const QString game = standIn(gameFolder + "/velmora.bin", launcher::ExpectedLength);
    dialogs::queueOpenFileAnswer(game);

    form.cmdRunGame->click();

    // The game still starts, but in the folder the test was in, since the folder cut from its path
    // does not exist.
    EXPECT_EQ(waitForRecord(), QStringList({canonical(elsewhere), "0"}));
    EXPECT_EQ(status(), "Launched Velmora Falqueron.");
}

struct WrongChoiceCase {
    const char *name;
    qint64 length; // -1 for a cancelled dialog
};

class WrongChoiceTest : public LaunchButtonTest,
                        public ::testing::WithParamInterface<WrongChoiceCase> {};

TEST_P(WrongChoiceTest, RejectedAndNothingStarted)
{
    // A remembered file of 0 bytes is no usable path: the dialog is asked.
    ASSERT_TRUE(testsupport::writeFile(gameFolder + "/old.exe", ""));
    writeSettings("Falqueron.exe=" + (gameFolder + "/old.exe").toUtf8() + "\r\n");
    const QByteArray settingsBefore = settingsBytes();
    // The cancelled case queues no answer. The others offer a file of the right name, so only its
    // length can cause the rejection.
    if (GetParam().length >= 0)
        dialogs::queueOpenFileAnswer(standIn(gameFolder + "/Falqueron.exe", GetParam().length));

    form.cmdRunGame->click();

    EXPECT_EQ(dialogs::openFileFilters(), QList<QString>{"Falqueron.exe"});
    expectOnlyError("Error: Falqueron.exe not selected. Or wrong version.");
    EXPECT_EQ(settingsBytes(), settingsBefore);
    EXPECT_EQ(canonical(QDir::currentPath()), canonical(elsewhere));
    EXPECT_FALSE(QFile::exists(record));
}

INSTANTIATE_TEST_SUITE_P(Choices, WrongChoiceTest,
                         ::testing::Values(WrongChoiceCase{"OneByteShort", 290815},
                                           WrongChoiceCase{"OneByteLong", 290817},
                                           WrongChoiceCase{"Cancelled", -1}),
                         [](const auto &info) { return std::string(info.param.name); });

// The length is tested when a file is chosen, not when its path comes from the settings. The key
// is also found in capitals, and the spaces around the value are dropped.
TEST_F(LaunchButtonTest, RememberedPathStartedWithoutTheLengthTest)
{
    const QString game = standIn(gameFolder + "/Falqueron.exe");
    ASSERT_NE(QFileInfo(game).size(), launcher::ExpectedLength);
    writeSettings("FALQUERON.EXE=  " + game.toUtf8() + "  \r\nuser.ini=\r\n");
    const QByteArray settingsBefore = settingsBytes();

    form.cmdRunGame->click();

    EXPECT_EQ(waitForRecord(), QStringList({canonical(gameFolder), "0"}));
    EXPECT_TRUE(dialogs::openFileFilters().isEmpty());
    EXPECT_EQ(status(), "Launched Velmora Falqueron.");
    EXPECT_EQ(settingsBytes(), settingsBefore);
}

TEST_F(LaunchButtonTest, LaunchWithStartsThatProgramWithThePath)
{
    const QString layer = standIn(path("layer.sh"));
    const QString game = gameFolder + "/Falqueron.exe";
    // This file is no script and has no execute permission, so the record can only come from the
    // layer, given the game's path as its single argument.
    ASSERT_TRUE(testsupport::writeFile(game, "MZ, a program of another system"));
    writeSettings("Falqueron.exe=" + game.toUtf8() +
                  "\r\nuser.ini=\r\nLaunchWith= " + layer.toUtf8() + "\r\n");

    form.cmdRunGame->click();

    EXPECT_EQ(waitForRecord(), QStringList({canonical(gameFolder), "1", game}));
    EXPECT_EQ(status(), "Launched Velmora Falqueron.");
}

TEST_F(LaunchButtonTest, LaunchWithBareNameFoundOnThePath)
{
    // As "wine" would be: here the shell runs the stand-in, which then sees no arguments.
    const QString game = standIn(gameFolder + "/Falqueron.exe");
    writeSettings("Falqueron.exe=" + game.toUtf8() + "\r\nLaunchWith=sh\r\n");

    form.cmdRunGame->click();

    EXPECT_EQ(waitForRecord(), QStringList({canonical(gameFolder), "0"}));
    EXPECT_EQ(status(), "Launched Velmora Falqueron.");
}

// The error names the program that could not be started and the system's reason.
TEST_F(LaunchButtonTest, FailedStartReportedNotClaimed)
{
    const QString game = gameFolder + "/Falqueron.exe";
    const QString layer = path("no-such-layer");
    // No execute permission: not even root can start it.
    ASSERT_TRUE(testsupport::writeFile(game, "MZ, a program of another system"));
    // An empty LaunchWith starts the game directly, which fails for want of permission; the
    // missing layer fails as not found. The message must name whichever of the two was tried.
    const struct {
        QString launchWith;
        QString what;
        int reason;
    } cases[] = {{QString(), "The game " + game, EACCES},
                 {layer, "The LaunchWith program " + layer, ENOENT}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        // Messages stay in the list from round to round; without clearing it, the second round
        // would also find the first one's error.
        dialogs::shownMessages().clear();
        writeSettings("Falqueron.exe=" + game.toUtf8() + "\r\nLaunchWith=" + c.launchWith.toUtf8() +
                      "\r\n");
        form.cmdRunGame->click();
        const QString text = status();
        const QString head =
            "Error: Falqueron.exe could not be started. " + c.what + " could not be started: ";
        EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QString::fromLocal8Bit(std::strerror(c.reason)) + u'.'))
            << text.toStdString();
        expectOnlyError(text);
        EXPECT_NE(text, "Error: Falqueron.exe could not be started.");
        EXPECT_FALSE(QFile::exists(record));
    }
}

#endif

} // namespace
