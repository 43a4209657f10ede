#pragma once

#include "accessibility_tree.h"
#include "desktop_session.h"

#include "support/irc_server.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace e2e {

constexpr const char *WindowTitle = "Velmora Falqueron - Multiplayer Doodahrix";
constexpr int StepMs = 15000; // the longest any single step may take

inline QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// The real program, copied into a program folder of its own whose settings.ini names the test's
// chat server, started on a desktop of its own and read through its accessibility tree. The
// program is killed at the end of the test; its output is shown when the test failed.
class ProgramTest : public ::testing::Test {
protected:
    explicit ProgramTest(int serverByte) : m_irc(serverByte) {}

    void SetUp() override;
    void TearDown() override;

    // Starts the program and waits for its window, then for the control of that role and name
    // on the accessibility bus.
    void startProgram(const QString &readyRole, const QString &readyName);

    QTemporaryDir m_folders;
    DesktopSession m_desktop;
    testsupport::IrcServer m_irc;
    QString m_programFolder;
    QString m_programPath;
    QProcess m_program;
    quint64 m_window = 0;
    std::unique_ptr<AccessibilityTree> m_tree;

private:
    void writeProgramFolder();
};

} // namespace e2e
