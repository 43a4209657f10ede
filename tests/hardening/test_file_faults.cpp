#include "game/game_test_support.h"
#include "game/settings_file.h"
#include "game/user_ini.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/mount.h>
#endif

namespace {

const QString Address = QStringLiteral("192.0.2.10");
const QByteArray Updated = "sets address_0 192.0.2.10\r\n\r\n";

// A literal's bytes, zero bytes inside included.
template <std::size_t N> QByteArray raw(const char (&text)[N])
{
    return QByteArray(text, static_cast<qsizetype>(N - 1));
}

// Everything in the folder, hidden files too: a write must leave nothing of itself beside.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

class FileFaultTest : public gametest::WindowFixture {
protected:
    void SetUp() override
    {
        gametest::WindowFixture::SetUp();
        userIni = path("Velmora/user.ini");
        ASSERT_TRUE(QDir().mkpath(path("Velmora")));
    }

    // The rows a scan leaves in the Game Scan panel's list.
    void addRows(const QStringList &addresses)
    {
        form.TabStrip1->setCurrentIndex(1);
        form.addGameRows(addresses);
    }

    // The press ended with the confirmation and that status, or with this error and nothing else.
    void expectOutcome(const QString &error, const QString &done = "User.ini updated.") const
    {
        if (!error.isEmpty())
            return expectOnlyError(error);
        const QList<dialogs::ShownMessage> shown = dialogs::shownMessages();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.at(0).title, "Done :)");
        EXPECT_EQ(status(), done);
    }

    QString userIni;
};

// ---- user.ini in every shape a player's disk can hold it

struct UserIniCase {
    const char *name;
    // Makes the file at the path; returns false when this system cannot.
    std::function<bool(const QString &)> make;
    // The file's bytes afterwards, null when no file is there (a folder, nothing behind a link);
    // an error text when the press must end with one.
    QByteArray after;
    QString error;
};

void PrintTo(const UserIniCase &c, std::ostream *os)
{
    *os << c.name;
}

// Text as Windows' editors save "Unicode": UTF-16, little-endian, byte order mark first.
QByteArray utf16(const QByteArray &text)
{
    const QString decoded = QString::fromLatin1(text);
    QByteArray bytes("\xff\xfe");
    for (const QChar c : decoded) {
        bytes += static_cast<char>(c.unicode() & 0xff);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

bool writes(const QString &path, const QByteArray &bytes)
{
    return testsupport::writeFile(path, bytes);
}

class UserIniShapes : public FileFaultTest, public ::testing::WithParamInterface<UserIniCase> {};

TEST_P(UserIniShapes, UpdatedWholeOrLeftAsItWas)
{
    const UserIniCase &c = GetParam();
    ASSERT_TRUE(c.make(userIni));
    const bool wasLink = QFileInfo(userIni).isSymLink();
    const QStringList before = entriesOf(path("Velmora"));
    writeSettings("Falqueron.exe=\r\nuser.ini=" + userIni.toUtf8() + "\r\n");
    dialogs::queueOpenFileAnswer(userIni); // only asked when the remembered one is not usable
    addRows({Address});

    form.cmdUserINI->click();

    expectOutcome(c.error);
    if (c.after.isNull())
        EXPECT_FALSE(QFileInfo(userIni).isFile());
    else
        EXPECT_EQ(testsupport::readFile(userIni), c.after);
    EXPECT_EQ(QFileInfo(userIni).isSymLink(), wasLink);
    // Nothing of the write left beside the file.
    QStringList expected = before;
    expected.removeAll("user.ini");
    QStringList after = entriesOf(path("Velmora"));
    after.removeAll("user.ini");
    EXPECT_EQ(after, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, UserIniShapes,
    ::testing::Values(
        UserIniCase{"Missing", [](const QString &) { return true; }, Updated, {}},
        UserIniCase{"Empty", [](const QString &p) { return writes(p, ""); }, Updated, {}},
        UserIniCase{"Directory", [](const QString &p) { return QDir().mkpath(p); }, QByteArray(),
                    "Error: user.ini could not be read."},
        // Zero bytes that are no UTF-16: what the file holds cannot be told, so it stays.
        UserIniCase{"NulBytes",
                    [](const QString &p) {
                        return writes(p, raw("[Net]\0on\r\n\0\r\nsets address_0 1.1.1.1\r\n"
                                             "sets\0address_1 2.2.2.2\r\n"));
                    },
                    raw("[Net]\0on\r\n\0\r\nsets address_0 1.1.1.1\r\nsets\0address_1 2.2.2.2\r\n"),
                    "Error: user.ini was not changed: its encoding could not be told for sure."},
        UserIniCase{
            "CarriageReturnsOnly",
            [](const QString &p) { return writes(p, "[Net]\rsets address_0 1.1.1.1\r\rName=x\r"); },
            "[Net]\rName=x\rsets address_0 192.0.2.10\r\r",
            {}},
        UserIniCase{"InvalidUtf8",
                    [](const QString &p) {
                        // Latin-1, a truncated sequence, an encoded surrogate, a lone 0xFF.
                        return writes(p, "Pilot=J\xfcrgen\r\n\xc3\r\n\xed\xa0\x80\r\n\xff\r\n");
                    },
                    "Pilot=J\xfcrgen\r\n\xc3\r\n\xed\xa0\x80\r\n\xff\r\n" + Updated,
                    {}},
        UserIniCase{"Utf16",
                    [](const QString &p) { return writes(p, utf16("[Net]\r\nName=Ace\r\n")); },
                    utf16("[Net]\r\nName=Ace\r\n" + Updated),
                    {}},
        // Without its mark, as some editors save it: told by its zero bytes all on one side.
        UserIniCase{
            "Utf16WithoutMark",
            [](const QString &p) { return writes(p, utf16("[Net]\r\nName=Ace\r\n").mid(2)); },
            utf16("[Net]\r\nName=Ace\r\n" + Updated).mid(2),
            {}},
        UserIniCase{
            "Utf8WithMark",
            [](const QString &p) { return writes(p, "\xef\xbb\xbfPilot=J\xc3\xbcrgen\r\n"); },
            "\xef\xbb\xbfPilot=J\xc3\xbcrgen\r\n" + Updated,
            {}},
        UserIniCase{"LineFeeds",
                    [](const QString &p) { return writes(p, "[Net]\nName=x\n"); },
                    "[Net]\nName=x\nsets address_0 192.0.2.10\n\n",
                    {}}),
    [](const auto &info) { return std::string(info.param.name); });

#if defined(Q_OS_UNIX)
// Symbolic links, which Windows players do not meet: QFile::link makes a shortcut there, a file of
// its own to the file system, and the file dialog hands over the file a shortcut points to.
INSTANTIATE_TEST_SUITE_P(
    Links, UserIniShapes,
    ::testing::Values(
        // A link to a file that has gone: the player expects the game's file it names to be
        // made, as for a name typed in the dialog, and the link kept.
        UserIniCase{"BrokenLink",
                    [](const QString &p) {
                        const QString game = QFileInfo(p).dir().filePath("../Game");
                        return QDir().mkpath(game) && QFile::link(game + "/user.ini", p);
                    },
                    Updated,
                    {}},
        UserIniCase{"BrokenLinkIntoNoFolder",
                    [](const QString &p) {
                        return QFile::link(QFileInfo(p).dir().filePath("../Gone/user.ini"), p);
                    },
                    QByteArray(), "Error: user.ini could not be written."},
        UserIniCase{"LoopOfLinks",
                    [](const QString &p) {
                        const QString other = QFileInfo(p).dir().filePath("other.ini");
                        return QFile::link(other, p) && QFile::link(p, other);
                    },
                    QByteArray(), "Error: user.ini could not be read."}),
    [](const auto &info) { return std::string(info.param.name); });
#endif

// ---- settings.ini in every shape, on the way to a user.ini that is fine

struct SettingsCase {
    const char *name;
    // Makes settings.ini at the path, given the user.ini path to mention.
    std::function<bool(const QString &, const QByteArray &)> make;
    // settings.ini's bytes afterwards, given the user.ini path; null: still a folder.
    std::function<QByteArray(const QByteArray &)> after;
    // False where settings.ini cannot take the choice, which the status then says.
    bool written = true;
};

const QString NotRemembered = QStringLiteral(
    "User.ini updated. Its place could not be remembered: settings.ini could not be written.");

void PrintTo(const SettingsCase &c, std::ostream *os)
{
    *os << c.name;
}

class SettingsShapes : public FileFaultTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsShapes, PressGoesOnAndTheFileIsWholeAfterwards)
{
    const SettingsCase &c = GetParam();
    ASSERT_TRUE(writes(userIni, "[Net]\r\n"));
    // The path as the program remembers it: in the system's own form.
    const QByteArray remembered = QDir::toNativeSeparators(userIni).toUtf8();
    ASSERT_TRUE(c.make(settingsFile(), remembered));
    const bool wasLink = QFileInfo(settingsFile()).isSymLink();
    dialogs::queueOpenFileAnswer(userIni);
    addRows({Address});

    form.cmdUserINI->click();

    expectOutcome({}, c.written ? QStringLiteral("User.ini updated.") : NotRemembered);
    EXPECT_EQ(testsupport::readFile(userIni), "[Net]\r\n" + Updated);
    const QByteArray after = c.after(remembered);
    EXPECT_EQ(QFileInfo(settingsFile()).isSymLink(), wasLink);
    if (after.isNull())
        EXPECT_TRUE(QFileInfo(settingsFile()).isDir());
    else
        EXPECT_EQ(settingsBytes(), after);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SettingsShapes,
    ::testing::Values(
        // The choice is remembered in a line of its own, for the next start.
        SettingsCase{"Missing", [](const QString &, const QByteArray &) { return true; },
                     [](const QByteArray &u) { return "user.ini=" + u + "\r\n\r\n"; }},
        SettingsCase{"Empty", [](const QString &p, const QByteArray &) { return writes(p, ""); },
                     [](const QByteArray &u) { return "user.ini=" + u + "\r\n\r\n"; }},
        SettingsCase{"WithoutTheKey",
                     [](const QString &p, const QByteArray &) {
                         return writes(p, "Falqueron.exe=\nLaunchWith=\n\n");
                     },
                     [](const QByteArray &u) {
                         return "Falqueron.exe=\nLaunchWith=\nuser.ini=" + u + "\n\n\n";
                     }},
        SettingsCase{"Directory",
                     [](const QString &p, const QByteArray &) { return QDir().mkpath(p); },
                     [](const QByteArray &) { return QByteArray(); }, false},
        SettingsCase{
            "NulBytes",
            [](const QString &p, const QByteArray &) {
                return writes(p, raw("Falqueron.exe=\0\r\nuser.ini=\r\nnote=\0x\r\n"));
            },
            [](const QByteArray &) { return raw("Falqueron.exe=\0\r\nuser.ini=\r\nnote=\0x\r\n"); },
            false},
        SettingsCase{"CarriageReturnsOnlyRemembered",
                     [](const QString &p, const QByteArray &u) {
                         return writes(p, "Falqueron.exe=\ruser.ini=" + u + "\rLaunchWith=\r");
                     },
                     [](const QByteArray &u) {
                         return "Falqueron.exe=\ruser.ini=" + u + "\rLaunchWith=\r";
                     }},
        SettingsCase{"InvalidUtf8",
                     [](const QString &p, const QByteArray &) {
                         return writes(p, "caf\xe9=1\r\nuser.ini=\r\n\xed\xa0\x80\r\n\xff");
                     },
                     [](const QByteArray &u) {
                         return "caf\xe9=1\r\nuser.ini=" + u + "\r\n\xed\xa0\x80\r\n\xff\r\n\r\n";
                     }},
        SettingsCase{"NulInsideTheRememberedPath",
                     [](const QString &p, const QByteArray &u) {
                         return writes(p, "user.ini=" + u + raw("\0.old\r\n"));
                     },
                     [](const QByteArray &u) { return "user.ini=" + u + raw("\0.old\r\n"); },
                     false},
        SettingsCase{"Utf16",
                     [](const QString &p, const QByteArray &) {
                         return writes(p, utf16("Falqueron.exe=\r\nuser.ini=\r\n"));
                     },
                     [](const QByteArray &u) {
                         return utf16("Falqueron.exe=\r\nuser.ini=" + u + "\r\n\r\n");
                     }}),
    [](const auto &info) { return std::string(info.param.name); });

#if defined(Q_OS_UNIX)
INSTANTIATE_TEST_SUITE_P(Links, SettingsShapes,
                         ::testing::Values(SettingsCase{
                             "BrokenLink",
                             [](const QString &p, const QByteArray &) {
                                 const QString real = QFileInfo(p).dir().filePath("../Kept");
                                 return QDir().mkpath(real) &&
                                        QFile::link(real + "/settings.ini", p);
                             },
                             [](const QByteArray &u) { return "user.ini=" + u + "\r\n\r\n"; }}),
                         [](const auto &info) { return std::string(info.param.name); });
#endif

// ---- 50 MB files: read, carried over and written whole

QByteArray fiftyMegabytesOfLines(const QByteArray &line)
{
    QByteArray bytes;
    const qsizetype target = 50 * 1024 * 1024;
    bytes.reserve(target + line.size());
    while (bytes.size() < target)
        bytes += line;
    return bytes;
}

TEST_F(FileFaultTest, FiftyMegabyteUserIniIsCarriedOverWhole)
{
    const QByteArray kept = fiftyMegabytesOfLines("Bind=Fire Jump Crouch Duck Strafe\r\n");
    ASSERT_TRUE(writes(userIni, kept + "sets address_0 1.1.1.1\r\n"));
    writeSettings("user.ini=" + userIni.toUtf8() + "\r\n");
    addRows({Address});

    form.cmdUserINI->click();

    expectOutcome({});
    const QByteArray after = testsupport::readFile(userIni);
    EXPECT_EQ(after.size(), kept.size() + Updated.size());
    EXPECT_TRUE(after == kept + Updated);
}

TEST_F(FileFaultTest, FiftyMegabyteLineWithoutEndIsCarriedOverWhole)
{
    const QByteArray line(50 * 1024 * 1024, 'x');
    ASSERT_TRUE(writes(userIni, line));
    writeSettings("user.ini=" + userIni.toUtf8() + "\r\n");
    addRows({Address});

    form.cmdUserINI->click();

    expectOutcome({});
    EXPECT_TRUE(testsupport::readFile(userIni) == line + "\r\n" + Updated);
}

// A settings file of that size is no settings file: refused with a message, and kept as it is.
TEST_F(FileFaultTest, FiftyMegabyteSettingsFileIsRefusedAndKept)
{
    const QByteArray padding =
        fiftyMegabytesOfLines("; the game's own notes, kept as they are\r\n");
    writeSettings(padding + "user.ini=\r\n");
    ASSERT_TRUE(writes(userIni, "[Net]\r\n"));
    dialogs::queueOpenFileAnswer(userIni);
    addRows({Address});

    form.cmdUserINI->click();

    expectOutcome(QString::fromLatin1(settings::TooLargeText));
    EXPECT_TRUE(dialogs::openFileFilters().isEmpty());
    EXPECT_TRUE(settingsBytes() == padding + "user.ini=\r\n");
    EXPECT_EQ(testsupport::readFile(userIni), "[Net]\r\n");
}

// Connect reads the file once, and refuses it whole: no connection goes anywhere.
TEST_F(FileFaultTest, ConnectRefusesASettingsFileOverOneMebibyte)
{
    const QByteArray big = "IRCServer=127.0.0.1\r\n" + QByteArray(settings::MaxFileBytes, ';');
    writeSettings(big);
    form.txtIRCNick->setText("Ace");

    form.cmdIRCConnect->click();

    expectOnlyError(QString::fromLatin1(settings::TooLargeText));
    EXPECT_EQ(form.WSChat.find(), nullptr);
    EXPECT_TRUE(form.fraIRC->isVisibleTo(&window));
    EXPECT_TRUE(settingsBytes() == big);
}

// ---- a disk that fills, a folder that is read-only for everyone

#if defined(Q_OS_LINUX)
// A tmpfs folder of its own; only where this process may mount (root in CI).
class TmpfsFolder {
public:
    TmpfsFolder(const QString &folder, int kib)
        : m_path(QFile::encodeName(folder)), m_options("size=" + QByteArray::number(kib) + "k")
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", m_path.constData(), "tmpfs", 0, m_options.constData()) == 0;
    }
    ~TmpfsFolder()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    bool makeReadOnly()
    {
        return ::mount("tmpfs", m_path.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                       m_options.constData()) == 0;
    }

private:
    QByteArray m_path;
    QByteArray m_options;
    bool m_mounted = false;
};
#endif

#if defined(Q_OS_UNIX)
QStringList manyAddresses(int count)
{
    QStringList addresses;
    for (int i = 0; i < count; ++i)
        addresses << QStringLiteral("192.0.2.%1").arg(i % 256);
    return addresses;
}
#endif

TEST_F(FileFaultTest, DiskFullDuringTheWriteLeavesBothFilesWhole)
{
#if defined(Q_OS_LINUX)
    const QString gameFolder = path("small-disk");
    TmpfsFolder disk(gameFolder, 64);
    if (!disk.mounted())
        GTEST_SKIP() << "this process may not mount a small disk";
    const QString file = QDir(gameFolder).filePath("user.ini");
    const QByteArray old = "[Net]\r\nsets address_0 1.1.1.1\r\n";
    ASSERT_TRUE(writes(file, old));
    // About 100 KB of address lines for a disk of 64 KB.
    addRows(manyAddresses(4000));
    writeSettings("user.ini=" + file.toUtf8() + "\r\n");

    form.cmdUserINI->click();

    expectOnlyError("Error: user.ini could not be written.");
    EXPECT_EQ(testsupport::readFile(file), old);
    EXPECT_EQ(entriesOf(gameFolder), QStringList{"user.ini"});

    // settings.ini on the same small disk, half full already: its rewrite cannot fit either.
    const QString settingsFile = QDir(gameFolder).filePath("settings.ini");
    const QByteArray notes = "user.ini=\r\n" + QByteArray(40 * 1024, ';') + "\r\n";
    ASSERT_TRUE(writes(settingsFile, notes));
    EXPECT_FALSE(settings::rewriteSetting(settingsFile, "User.ini", file));
    EXPECT_TRUE(testsupport::readFile(settingsFile) == notes);
    EXPECT_EQ(entriesOf(gameFolder), (QStringList{"settings.ini", "user.ini"}));

    // A disk with no room left at all, and a rewrite small enough to wait in a buffer until the
    // file is closed.
    QFile filler(QDir(gameFolder).filePath("filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    for (int i = 0; i < 64 && filler.write(block) == block.size(); ++i) {
    }
    filler.close();
    const QByteArray small = "user.ini=\r\nnote=1\r\n";
    ASSERT_TRUE(QFile::remove(settingsFile));
    ASSERT_TRUE(writes(settingsFile, small));
    for (int i = 0; i < 64 && filler.open(QIODevice::Append | QIODevice::Unbuffered) &&
                    filler.write(block) == block.size();
         ++i)
        filler.close();
    filler.close();
    EXPECT_FALSE(settings::rewriteSetting(settingsFile, "User.ini", file));
    EXPECT_EQ(testsupport::readFile(settingsFile), small);
    EXPECT_EQ(entriesOf(gameFolder), (QStringList{"filler", "settings.ini", "user.ini"}));
#else
    GTEST_SKIP() << "needs a tmpfs mount";
#endif
}

#if defined(Q_OS_UNIX)
// Runs the write in a child process whose files may not grow past a few KB. With SIGXFSZ
// ignored, write() fails with EFBIG, as on a full disk, and the child's exit status is the
// write's result; with the signal left as it is, the child dies in the middle of the write (-1).
int resultWithFileSizeLimit(const std::function<int()> &write, bool crash = false)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, crash ? SIG_DFL : SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(write());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -2;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}
#endif

TEST_F(FileFaultTest, FileSizeLimitDuringTheWriteLeavesBothFilesWhole)
{
#if defined(Q_OS_UNIX)
    const QByteArray old = "[Net]\r\nsets address_0 1.1.1.1\r\n";
    ASSERT_TRUE(writes(userIni, old));
    const QStringList addresses = manyAddresses(4000);
    const int update = resultWithFileSizeLimit(
        [&] { return static_cast<int>(userini::updateFile(userIni, addresses)); });
    EXPECT_EQ(update, static_cast<int>(userini::UpdateResult::NotWritten));
    EXPECT_EQ(testsupport::readFile(userIni), old);
    EXPECT_EQ(entriesOf(path("Velmora")), QStringList{"user.ini"});

    const QByteArray notes = "user.ini=\r\n" + QByteArray(8 * 1024, ';') + "\r\n";
    writeSettings(notes);
    const int rewrite = resultWithFileSizeLimit(
        [&] { return settings::rewriteSetting(settingsFile(), "User.ini", userIni) ? 1 : 0; });
    EXPECT_EQ(rewrite, 0);
    EXPECT_TRUE(settingsBytes() == notes);
    EXPECT_EQ(entriesOf(programFolder), QStringList{"settings.ini"});
#else
    GTEST_SKIP() << "needs setrlimit";
#endif
}

TEST_F(FileFaultTest, CrashInTheMiddleOfTheWriteLeavesTheOldFileWhole)
{
#if defined(Q_OS_UNIX)
    const QByteArray old = "[Net]\r\nsets address_0 1.1.1.1\r\n";
    ASSERT_TRUE(writes(userIni, old));
    const QStringList addresses = manyAddresses(4000);
    const int update = resultWithFileSizeLimit(
        [&] { return static_cast<int>(userini::updateFile(userIni, addresses)); }, true);
    ASSERT_EQ(update, -1) << "the writing process did not die in the middle of the write";
    EXPECT_EQ(testsupport::readFile(userIni), old);
#else
    GTEST_SKIP() << "needs setrlimit";
#endif
}

TEST_F(FileFaultTest, ReadOnlyFilesStayAsTheyWere)
{
    const QString gameFolder = path("read-only");
    const QString file = QDir(gameFolder).filePath("user.ini");
    const QString settingsFile = QDir(gameFolder).filePath("settings.ini");
    const QByteArray old = "[Net]\r\nsets address_0 1.1.1.1\r\n";
    const QByteArray notes = "user.ini=\r\nnote=1\r\n";
#if defined(Q_OS_LINUX)
    // A read-only disk stops root too, where permission bits do not.
    TmpfsFolder disk(gameFolder, 256);
#endif
    ASSERT_TRUE(writes(file, old));
    ASSERT_TRUE(writes(settingsFile, notes));
    bool readOnly = false;
#if defined(Q_OS_LINUX)
    readOnly = disk.mounted() && disk.makeReadOnly();
#endif
    // Without one, the files' own bits, which the program honours for root too.
    if (!readOnly)
        readOnly = QFile::setPermissions(file, QFileDevice::ReadOwner) &&
                   QFile::setPermissions(settingsFile, QFileDevice::ReadOwner);
    ASSERT_TRUE(readOnly);
    writeSettings("user.ini=" + file.toUtf8() + "\r\n");
    addRows({Address});

    form.cmdUserINI->click();

    expectOnlyError("Error: user.ini could not be written.");
    EXPECT_EQ(testsupport::readFile(file), old);
    EXPECT_FALSE(settings::rewriteSetting(settingsFile, "User.ini", file));
    EXPECT_EQ(testsupport::readFile(settingsFile), notes);
    EXPECT_EQ(entriesOf(gameFolder), (QStringList{"settings.ini", "user.ini"}));
}

} // namespace
