/*
 * Starts the game and updates its user.ini, each as a chain of callbacks: locateGameFile() finds
 * the path, remembered or newly chosen, and hands it to launch() or writeUserIni(). Outcomes reach
 * the player through the status line, and all but a successful launch through a message box too.
 * One action runs at a time, held by m_busy from its start until finish().
 */
#include "game/game_files.h"

#include "game/game_launcher.h"
#include "game/settings_file.h"
#include "game/user_ini.h"

#include <QDir>
#include <QFileInfo>

namespace gamefiles {

// Only the path is worked out here; the file is read anew for each action, so edits made in
// between count.
GameFiles::GameFiles(Prompts &prompts, StatusFunction setStatus, const QString &programFolder)
    : m_prompts(prompts), m_setStatus(std::move(setStatus)),
      m_settingsFile(settings::filePath(programFolder))
{
}

// A remembered path reaches found before this returns, a chosen one from the prompt's callback, so
// callers put whatever needs the path into found. Only a chosen path goes through accept.
void GameFiles::locateGameFile(const QString &keyName, const QString &filter,
                               const std::function<bool(const QString &)> &accept,
                               const QString &errorText, FoundFunction found)
{
    // A remembered path skips the rewrite below, so a failure left from an earlier action would
    // otherwise show in this one's status.
    m_choiceNotRemembered = false;
    // Read once for the whole press.
    m_settings = settings::readFile(m_settingsFile);
    if (m_settings.tooLarge) {
        reportError(QString::fromLatin1(settings::TooLargeText));
        return;
    }
    const QString remembered = settings::valueOf(m_settings.lines, keyName);
    if (settings::isUsable(remembered)) {
        found(remembered);
        return;
    }
    m_prompts.openFile(filter, [this, keyName, accept, errorText,
                                found = std::move(found)](const QString &chosen) {
        if (!accept(chosen)) {
            reportError(errorText);
            return;
        }
        // In the form the player's system writes paths, for a player who reads or edits the file.
        m_choiceNotRemembered =
            !settings::rewriteSetting(m_settingsFile, keyName, QDir::toNativeSeparators(chosen));
        // A path that could not be saved still serves this action.
        found(chosen);
    });
}

void GameFiles::runGame()
{
    if (m_busy)
        return;
    // Set before a prompt can open, so a second call made while it waits returns above.
    m_busy = true;
    const QString name = QString::fromLatin1(launcher::ExpectedName);
    locateGameFile(name, name, launcher::hasExpectedLength,
                   QStringLiteral("Error: Falqueron.exe not selected. Or wrong version."),
                   [this](const QString &executable) { launch(executable); });
}

void GameFiles::launch(const QString &executable)
{
    // These are the lines locateGameFile() has just read, so launch() relies on running after it.
    const QString launchWith = settings::valueOf(m_settings.lines, QStringLiteral("LaunchWith"));
    // Made absolute before the working directory moves, so it still names the file just found.
    const QString program = QFileInfo(executable).absoluteFilePath();
    const QString folder = launcher::workingFolderOf(executable);
    if (!folder.isEmpty())
        QDir::setCurrent(folder);

    // The current path is read after the move, so the command gets the game's folder, or the
    // unchanged one when no folder was found.
    const launcher::Command command =
        launcher::commandFor(program, launchWith, QDir::currentPath());
    if (const auto failure = launcher::start(command)) {
        const QString shown = QDir::toNativeSeparators(command.program);
        // With LaunchWith set, that program is the one that failed to start, so the message names
        // it instead of the game.
        const QString what = launchWith.isEmpty()
                                 ? QStringLiteral("The game %1").arg(shown)
                                 : QStringLiteral("The LaunchWith program %1").arg(shown);
        reportError(QStringLiteral("Error: Falqueron.exe could not be started. %1 could not be "
                                   "started: %2.")
                        .arg(what, *failure));
        return;
    }
    finish(QStringLiteral("Launched Velmora Falqueron."));
}

void GameFiles::updateUserIni(const QStringList &addresses)
{
    if (m_busy)
        return;
    m_busy = true;
    // Writing no servers would only take away the ones the game knows.
    if (addresses.isEmpty()) {
        const QString text =
            QStringLiteral("No servers found: user.ini was not changed. Scan for games first.");
        tell(QStringLiteral("Update User.ini"), text, Prompts::Icon::Information, text);
        return;
    }
    m_setStatus(QStringLiteral("Updating User.ini ......"));
    // The callback holds its own copy of the addresses, as the caller's list may be gone once a
    // path is chosen.
    locateGameFile(QStringLiteral("User.ini"), QStringLiteral("User.ini"), userini::hasUserIniName,
                   QStringLiteral("Error: user.ini not selected."),
                   [this, addresses](const QString &path) { writeUserIni(path, addresses); });
}

void GameFiles::writeUserIni(const QString &path, const QStringList &addresses)
{
    switch (userini::updateFile(path, addresses)) {
    case userini::UpdateResult::NotReadable:
        reportError(QStringLiteral("Error: user.ini could not be read."));
        return;
    case userini::UpdateResult::EncodingUnknown:
        reportError(QStringLiteral("Error: user.ini was not changed: its encoding could not be "
                                   "told for sure."));
        return;
    case userini::UpdateResult::NotWritten:
        reportError(QStringLiteral("Error: user.ini could not be written."));
        return;
    case userini::UpdateResult::Updated:
        break;
    }
    // The box reads the same either way; only the status line adds that the path was not
    // remembered, since user.ini itself was written.
    tell(QStringLiteral("Done :)"), QStringLiteral("User.ini updated, you can launch the game."),
         Prompts::Icon::Information,
         m_choiceNotRemembered ? QStringLiteral("User.ini updated. Its place could not be "
                                                "remembered: settings.ini could not be written.")
                               : QStringLiteral("User.ini updated."));
}

void GameFiles::tell(const QString &title, const QString &text, Prompts::Icon icon,
                     const QString &status)
{
    m_prompts.message(title, text, icon, [this, status] { finish(status); });
}

void GameFiles::reportError(const QString &text)
{
    // On the status line at once, so nothing older stands behind the box.
    m_setStatus(text);
    tell(QStringLiteral("Error"), text, Prompts::Icon::None, text);
}

// The only place that clears m_busy: an action ending without it would make every later one return
// at once.
void GameFiles::finish(const QString &status)
{
    m_setStatus(status);
    m_busy = false;
}

} // namespace gamefiles
