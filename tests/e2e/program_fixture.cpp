/*
 * Prepares a desktop, a chat server and a program folder before each test, and ends the program
 * afterwards. The test itself calls startProgram(), which needs all of these and fills m_window
 * and m_tree.
 */
#include "program_fixture.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <iostream>

namespace e2e {

void ProgramTest::SetUp()
{
    ASSERT_TRUE(m_folders.isValid());
    ASSERT_TRUE(m_desktop.start()) << m_desktop.problem().toStdString();
    ASSERT_TRUE(m_irc.start()) << m_irc.output().toStdString();
    // An ASSERT leaves only the method it stands in, so the failure must be checked for here to
    // end SetUp() too.
    ASSERT_NO_FATAL_FAILURE(writeProgramFolder());
}

void ProgramTest::TearDown()
{
    // Ends the helper while the program it reads is still there.
    m_tree.reset();
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(5000);
    }
    const QString output = QString::fromLocal8Bit(m_program.readAll());
    if (HasFailure() && !output.isEmpty())
        std::cerr << "program output:\n" << output.toStdString() << '\n';
}

void ProgramTest::writeProgramFolder()
{
    m_programFolder = m_folders.filePath(text("Multiplayer Doodahrix"));
    ASSERT_TRUE(QDir().mkpath(m_programFolder));
    m_programPath = m_programFolder + text("/doodahrix");
    // QFile::copy() carries the permissions over, so the copy stays executable.
    ASSERT_TRUE(QFile::copy(text(DOODAHRIX_PROGRAM), m_programPath));
    ASSERT_TRUE(testsupport::writeFile(
        m_programFolder + text("/settings.ini"),
        "Falqueron.exe=\r\nuser.ini=\r\nIRCServer=" + m_irc.address().toLatin1() + "\r\n"));
}

void ProgramTest::startProgram(const QString &readyRole, const QString &readyName)
{
    m_program.setProcessEnvironment(m_desktop.environment());
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    // The parent of the program folder, so settings.ini does not lie in the working directory.
    m_program.setWorkingDirectory(m_folders.path());
    m_program.start(m_programPath, {});
    ASSERT_TRUE(m_program.waitForStarted(StepMs));
    // The condition also stores the window id, where 0 means not found yet.
    ASSERT_TRUE(waitUntil(
        [this] { return (m_window = m_desktop.findWindow(text(WindowTitle))) != 0; }, StepMs))
        << "no window appeared";
    m_tree = std::make_unique<AccessibilityTree>(m_desktop);
    ASSERT_TRUE(m_tree->start(m_program.processId(), text(E2E_SOURCE_DIR "/atspi_tree.py")));
    ASSERT_TRUE(m_tree->waitFor(
        [&](const AccessibleNode &tree) { return tree.find(readyRole, readyName); }, StepMs))
        << "the program's controls never appeared on the accessibility bus";
}

} // namespace e2e
