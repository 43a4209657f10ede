#include "game_test_support.h"

#include <QDateTime>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

namespace {

// The keys are there with nothing after the equals sign: no file is remembered, but a chosen one
// has a line to go into.
const QByteArray FreshSettings = "Falqueron.exe=\r\nuser.ini=\r\nLaunchWith=\r\n";

// A press has two inputs, the rows in the list and the remembered path; addRows and remember set
// them, and expectDone checks a press that succeeded.
class UserIniButtonTest : public gametest::WindowFixture {
protected:
    // The rows a scan leaves in the Game Scan panel's list.
    void addRows(const QStringList &addresses)
    {
        form.TabStrip1->setCurrentIndex(1);
        form.addGameRows(addresses);
    }

    void remember(const QString &userIni)
    {
        // The key is spelled User.ini here and user.ini in FreshSettings. Both are found, so the
        // lookup of the key must not depend on case.
        writeSettings("Falqueron.exe=\r\nUser.ini=" + userIni.toUtf8() + "\r\nLaunchWith=\r\n");
    }

    void expectDone() const
    {
        // The list grows with each message, so this fits a test with a single press. A count of
        // one also shows that no error box came along.
        const QList<dialogs::ShownMessage> shown = dialogs::shownMessages();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.at(0).title, "Done :)");
        EXPECT_EQ(shown.at(0).text, "User.ini updated, you can launch the game.");
        EXPECT_EQ(shown.at(0).icon, dialogs::Icon::Information);
        EXPECT_EQ(status(), "User.ini updated.");
    }
};

TEST_F(UserIniButtonTest, RememberedFileGetsTheRowsInOrder)
{
    const QString userIni = path("Velmora/System/User.ini");
    ASSERT_TRUE(testsupport::writeFile(userIni, "[Net]\r\nsets address_0 10.0.0.1\r\n"));
    remember(userIni);
    const QByteArray settingsBefore = settingsBytes();
    addRows({"192.0.2.10", "192.0.2.11", "192.0.2.12"});

    form.cmdUserINI->click();

    EXPECT_EQ(testsupport::readFile(userIni),
              "[Net]\r\nsets address_0 192.0.2.10\r\nsets address_1 192.0.2.11\r\n"
              "sets address_2 192.0.2.12\r\n\r\n");
    expectDone();
    EXPECT_TRUE(dialogs::openFileFilters().isEmpty());
    // Nothing new was chosen, so settings.ini must keep its bytes, without even an added line end.
    EXPECT_EQ(settingsBytes(), settingsBefore);
}

TEST_F(UserIniButtonTest, StatusSaysUpdatingWhileTheFileIsLookedUp)
{
    writeSettings(FreshSettings);
    addRows({"192.0.2.10"});
    // The open-file dialog is the middle of the lookup: what the status line says then.
    dialogs::setHeadless(false);
    form.cmdUserINI->click();
    auto *chooser = window.findChild<QFileDialog *>(QStringLiteral("CommonDialog1"));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(status(), "Updating User.ini ......");
    static_cast<QDialog *>(chooser)->reject();
    dialogs::setHeadless(true);
}

TEST_F(UserIniButtonTest, ChosenFileRememberedAndCreatedWhenMissing)
{
    writeSettings(FreshSettings);
    const QString typed = path("Velmora/USER.INI");
    ASSERT_TRUE(QDir().mkpath(path("Velmora")));
    dialogs::queueOpenFileAnswer(typed);
    addRows({"192.0.2.10"});

    form.cmdUserINI->click();

    EXPECT_EQ(dialogs::openFileFilters(), QList<QString>{"User.ini"});
    EXPECT_EQ(testsupport::readFile(typed), "sets address_0 192.0.2.10\r\n\r\n");
    // Remembered as the system writes a path: on Windows with backslashes.
    EXPECT_EQ(settingsBytes(),
              "Falqueron.exe=\r\nuser.ini=" + QDir::toNativeSeparators(typed).toUtf8() +
                  "\r\nLaunchWith=\r\n\r\n");
    expectDone();
}

TEST_F(UserIniButtonTest, ChosenPathWithEqualsSignsReadsBackWhole)
{
    writeSettings(FreshSettings);
    // The settings line then holds several equals signs, and only the first one parts the key from
    // the path.
    const QString userIni = path("a=b/==/user.ini");
    ASSERT_TRUE(testsupport::writeFile(userIni, "Name=Ace\r\n"));
    dialogs::queueOpenFileAnswer(userIni);
    addRows({"192.0.2.10"});

    form.cmdUserINI->click();
    // The second press reads the path back from settings.ini. Had it been cut at a later equals
    // sign, the dialog would be asked again and the count below would be 2.
    form.cmdUserINI->click();

    EXPECT_EQ(dialogs::openFileFilters().size(), 1);
    // After two presses there is still one address_0 line and one blank line at the end: a rewrite
    // replaces its own earlier output.
    EXPECT_EQ(testsupport::readFile(userIni), "Name=Ace\r\nsets address_0 192.0.2.10\r\n\r\n");
    EXPECT_EQ(status(), "User.ini updated.");
}

TEST_F(UserIniButtonTest, ChoiceSettingsIniCannotHoldIsUsedAndSaidNotRemembered)
{
    writeSettings(FreshSettings);
    ASSERT_TRUE(QFile::setPermissions(settingsFile(), QFileDevice::ReadOwner));
    const QString userIni = path("user.ini");
    addRows({"192.0.2.10"});
    for (int press = 0; press < 2; ++press) {
        dialogs::queueOpenFileAnswer(userIni);
        form.cmdUserINI->click();
        EXPECT_EQ(status(), "User.ini updated. Its place could not be remembered: settings.ini "
                            "could not be written.");
    }
    EXPECT_EQ(dialogs::openFileFilters().size(), 2);
    EXPECT_EQ(dialogs::shownMessages().last().text, "User.ini updated, you can launch the game.");
    EXPECT_EQ(testsupport::readFile(userIni), "sets address_0 192.0.2.10\r\n\r\n");
    EXPECT_EQ(settingsBytes(), FreshSettings);

    // Once remembered, a press that needs no choice says nothing of settings.ini.
    ASSERT_TRUE(
        QFile::setPermissions(settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    remember(userIni);
    form.cmdUserINI->click();
    EXPECT_EQ(status(), "User.ini updated.");
}

// Writing no servers would only take away the ones the game knows, hand-kept ones included.
TEST_F(UserIniButtonTest, NoRowsLeavesUserIniUntouchedAndSaysSo)
{
    const QString userIni = path("user.ini");
    const QByteArray kept = "sets address_0 10.0.0.1\r\nName=Ace\r\n";
    ASSERT_TRUE(testsupport::writeFile(userIni, kept));
    // The time of change would give away a rewrite with the same bytes, which comparing the
    // content cannot.
    const QDateTime modified = QFileInfo(userIni).lastModified();
    // The rows are checked before the file is looked up, so the outcome is the same with a
    // remembered path and without one.
    for (const char *remembered : {"remembered", "never chosen"}) {
        SCOPED_TRACE(remembered);
        // The list lasts from round to round; clearing it lets the count of one below apply to
        // this round.
        dialogs::shownMessages().clear();
        if (QByteArray(remembered) == "remembered")
            remember(userIni);
        else
            writeSettings(FreshSettings);
        const QByteArray settingsBefore = settingsBytes();

        form.cmdUserINI->click();

        const QString text =
            QStringLiteral("No servers found: user.ini was not changed. Scan for games first.");
        const QList<dialogs::ShownMessage> shown = dialogs::shownMessages();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.at(0).title, "Update User.ini");
        EXPECT_EQ(shown.at(0).text, text);
        EXPECT_EQ(shown.at(0).icon, dialogs::Icon::Information);
        EXPECT_EQ(status(), text);
        // Not asked for the file, nothing written.
        EXPECT_TRUE(dialogs::openFileFilters().isEmpty());
        EXPECT_EQ(testsupport::readFile(userIni), kept);
        EXPECT_EQ(QFileInfo(userIni).lastModified(), modified);
        EXPECT_EQ(settingsBytes(), settingsBefore);
    }
}

struct RejectedCase {
    // Becomes the end of the test's name, so it must be unique and hold just letters, digits or
    // underscores.
    const char *name;
    const char *answer; // relative to the test folder; empty for a cancel
};

// Adds GetParam to the button fixture, so the cases can use its helpers.
class RejectedUserIniTest : public UserIniButtonTest,
                            public ::testing::WithParamInterface<RejectedCase> {};

TEST_P(RejectedUserIniTest, ReportsAndTouchesNothing)
{
    // A remembered file of 0 bytes is no usable path: the dialog is asked.
    const QString empty = path("empty/user.ini");
    ASSERT_TRUE(testsupport::writeFile(empty, ""));
    remember(empty);
    const QByteArray settingsBefore = settingsBytes();
    const QString answer = QString::fromLatin1(GetParam().answer);
    // With no answer queued, the headless dialog acts as if it had been cancelled.
    if (!answer.isEmpty()) {
        ASSERT_TRUE(testsupport::writeFile(path(answer), "sets address_0 10.0.0.1\r\n"));
        dialogs::queueOpenFileAnswer(path(answer));
    }
    addRows({"192.0.2.10"});

    form.cmdUserINI->click();

    EXPECT_EQ(dialogs::openFileFilters(), QList<QString>{"User.ini"});
    // A cancel and a file of the wrong name end in the same error text.
    expectOnlyError("Error: user.ini not selected.");
    EXPECT_EQ(settingsBytes(), settingsBefore);
    EXPECT_EQ(testsupport::readFile(empty), "");
    if (!answer.isEmpty()) {
        EXPECT_EQ(testsupport::readFile(path(answer)), "sets address_0 10.0.0.1\r\n");
    }
}

// user.ini.bak starts with the right name and user.txt has the right stem, so a check of just a
// part of the name would let one of them through.
INSTANTIATE_TEST_SUITE_P(Choices, RejectedUserIniTest,
                         ::testing::Values(RejectedCase{"Cancelled", ""},
                                           RejectedCase{"Backup", "user.ini.bak"},
                                           RejectedCase{"OtherExtension", "user.txt"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(UserIniButtonTest, UnreadableFileNeverOverwritten)
{
    writeSettings(FreshSettings);
    // A folder called user.ini passes the check of the name but cannot be read as a file. It must
    // not be taken for a missing file, which would be created.
    const QString folder = path("System/user.ini");
    ASSERT_TRUE(QDir().mkpath(folder));
    dialogs::queueOpenFileAnswer(folder);
    addRows({"192.0.2.10"});

    form.cmdUserINI->click();

    expectOnlyError("Error: user.ini could not be read.");
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(UserIniButtonTest, FailedWriteIsReportedNotConfirmed)
{
    writeSettings(FreshSettings);
    // A path under a plain file can never be written, whoever runs the test.
    ASSERT_TRUE(testsupport::writeFile(path("System"), "a file, not a folder"));
    // Nothing exists at this path, so it passes for a missing file and the failure comes at the
    // write. That is why the error differs from the one for a folder.
    dialogs::queueOpenFileAnswer(path("System/user.ini"));
    addRows({"192.0.2.10"});

    form.cmdUserINI->click();

    // Exactly one message is allowed, so a Done box beside the error would fail here.
    expectOnlyError("Error: user.ini could not be written.");
    EXPECT_EQ(testsupport::readFile(path("System")), "a file, not a folder");
}

// Also when run as root, whom permission bits do not stop.
TEST_F(UserIniButtonTest, ReadOnlyFileReportedAndUntouched)
{
    const QString userIni = path("user.ini");
    ASSERT_TRUE(testsupport::writeFile(userIni, "sets address_0 10.0.0.1\r\n"));
    ASSERT_TRUE(QFile::setPermissions(userIni, QFileDevice::ReadOwner));
    remember(userIni);
    addRows({"192.0.2.10"});

    form.cmdUserINI->click();

    expectOnlyError("Error: user.ini could not be written.");
    EXPECT_EQ(testsupport::readFile(userIni), "sets address_0 10.0.0.1\r\n");
    // Still read-only: on Windows the read-only attribute, which Qt shows as no write bit.
    EXPECT_FALSE(QFile::permissions(userIni).testFlag(QFileDevice::WriteOwner));
}

#if defined(Q_OS_UNIX)
// Symbolic links are Unix's: QFile::link makes a shortcut on Windows, a file of its own there.
TEST_F(UserIniButtonTest, SymbolicLinkKeptAndItsFileUpdated)
{
    const QString real = path("Velmora/System/user.ini");
    ASSERT_TRUE(testsupport::writeFile(real, "Name=Ace\r\n"));
    const QString link = path("user.ini");
    ASSERT_TRUE(QFile::link(real, link));
    remember(link);
    addRows({"192.0.2.10"});

    form.cmdUserINI->click();

    expectDone();
    EXPECT_TRUE(QFileInfo(link).isSymbolicLink());
    EXPECT_EQ(testsupport::readFile(real), "Name=Ace\r\nsets address_0 192.0.2.10\r\n\r\n");
}
#endif

// The choice is remembered in a line of its own, so the next press asks no more.
TEST_F(UserIniButtonTest, FileWithoutTheKeyGetsItsLine)
{
    writeSettings("Falqueron.exe=\r\n");
    const QString userIni = path("user.ini");
    addRows({"192.0.2.10"});
    for (int press = 0; press < 2; ++press) {
        dialogs::queueOpenFileAnswer(userIni);
        form.cmdUserINI->click();
    }
    EXPECT_EQ(dialogs::openFileFilters().size(), 1);
    EXPECT_EQ(testsupport::readFile(userIni), "sets address_0 192.0.2.10\r\n\r\n");
    EXPECT_EQ(settingsBytes(), "Falqueron.exe=\r\nuser.ini=" +
                                   QDir::toNativeSeparators(userIni).toUtf8() + "\r\n\r\n");
}

// The real dialogs, modal to the window alone: the action goes on from each answer while the one
// event loop runs, a second press meanwhile starts nothing, and each dialog goes once closed.
class RealDialogsTest : public UserIniButtonTest {
protected:
    void SetUp() override
    {
        UserIniButtonTest::SetUp();
        dialogs::setHeadless(false); // the fixture's ScopedHeadless puts the stand-in back
        window.show();
    }

    // Hidden dialogs count too, so one that is closed but not yet deleted would make two of its
    // type; wait with allDialogsGone before opening another of that type. Returns null when there
    // is none, which callers must check.
    template <class Dialog> Dialog *openDialog()
    {
        const QList<Dialog *> open = window.findChildren<Dialog *>();
        EXPECT_EQ(open.size(), 1);
        Dialog *dialog = open.value(0);
        if (dialog) {
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        }
        return dialog;
    }

    // Counts by visibility, since a closed dialog may stay a child of the window until it is
    // deleted.
    qsizetype shownDialogs() const
    {
        const QList<QDialog *> all = window.findChildren<QDialog *>();
        return std::count_if(all.begin(), all.end(), [](QDialog *d) { return d->isVisible(); });
    }

    bool allDialogsGone()
    {
        // qWaitFor keeps events running, which deferred deletion needs, and gives false if a
        // dialog is still there when its time is up.
        return QTest::qWaitFor([this] { return window.findChildren<QDialog *>().isEmpty(); });
    }
};

TEST_F(RealDialogsTest, ChoiceThenDoneBoxThenStatus)
{
    writeSettings(FreshSettings);
    const QString userIni = path("user.ini");
    ASSERT_TRUE(testsupport::writeFile(userIni, "Name=Ace\r\n"));
    addRows({"192.0.2.10"});

    form.cmdUserINI->click();
    QFileDialog *chooser = openDialog<QFileDialog>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->nameFilters(), QStringList{"User.ini (User.ini)"});
    EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(chooser->objectName(), "CommonDialog1");
    EXPECT_EQ(status(), "Updating User.ini ......");
    form.cmdUserINI->click();
    form.cmdRunGame->click();
    EXPECT_EQ(shownDialogs(), 1) << "a second press opened a dialog";

    chooser->selectFile(userIni);
    static_cast<QDialog *>(chooser)->accept(); // as the dialog's Open button does
    EXPECT_EQ(testsupport::readFile(userIni), "Name=Ace\r\nsets address_0 192.0.2.10\r\n\r\n");
    QMessageBox *done = openDialog<QMessageBox>();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->windowTitle(), "Done :)");
    EXPECT_EQ(done->text(), "User.ini updated, you can launch the game.");
    EXPECT_EQ(done->icon(), QMessageBox::Information);
    EXPECT_EQ(status(), "Updating User.ini ......") << "the status came before the box was closed";
    form.cmdUserINI->click();
    EXPECT_EQ(shownDialogs(), 1) << "a second press opened a dialog";

    done->button(QMessageBox::Ok)->click();
    EXPECT_EQ(status(), "User.ini updated.");
    EXPECT_TRUE(allDialogsGone());

    // The action is over: the next press goes ahead, with the place now remembered.
    form.cmdUserINI->click();
    done = openDialog<QMessageBox>();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->windowTitle(), "Done :)");
    done->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(allDialogsGone());
}

TEST_F(RealDialogsTest, CancelThenErrorBoxThenStatus)
{
    writeSettings(FreshSettings);
    form.cmdRunGame->click();
    QFileDialog *chooser = openDialog<QFileDialog>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->nameFilters(), QStringList{"Falqueron.exe (Falqueron.exe)"});
    const QString before = status();

    static_cast<QDialog *>(chooser)->reject();
    QMessageBox *error = openDialog<QMessageBox>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->windowTitle(), "Error");
    EXPECT_EQ(error->text(), "Error: Falqueron.exe not selected. Or wrong version.");
    EXPECT_EQ(error->icon(), QMessageBox::NoIcon);
    EXPECT_NE(status(), before);
    EXPECT_EQ(status(), "Error: Falqueron.exe not selected. Or wrong version.")
        << "the status waited for the box to be closed";

    error->button(QMessageBox::Ok)->click();
    EXPECT_EQ(status(), "Error: Falqueron.exe not selected. Or wrong version.");
    EXPECT_TRUE(allDialogsGone());
}

// A window that goes with its dialog open takes the dialog along, and the answer never comes.
TEST_F(RealDialogsTest, WindowGoneWithItsDialogOpen)
{
    writeSettings(FreshSettings);
    auto other = std::make_unique<frmMain>(programFolder);
    other->show();
    other->findChild<QPushButton *>(QStringLiteral("cmdRunGame"))->click();
    QPointer<QFileDialog> chooser = other->findChild<QFileDialog *>();
    ASSERT_FALSE(chooser.isNull());
    other.reset();
    EXPECT_TRUE(chooser.isNull());
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QDialog *>(top), nullptr) << "a dialog was left or opened";
}

} // namespace
