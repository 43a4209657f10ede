#include "game/game_files.h"

#include "game/game_launcher.h"
#include "game/settings_file.h"
#include "game/user_ini.h"

#include <QDir>
#include <QFileInfo>

namespace gamefiles {

GameFiles::GameFiles(Prompts &prompts, StatusFunction setStatus)
    : m_prompts(prompts), m_setStatus(std::move(setStatus))
{
}

QString GameFiles::ReadSetting(const QString &keyName)
{
    return settings::readSetting(settings::filePath(), keyName);
}

bool GameFiles::RewriteSetting(const QString &keyName, const QString &path)
{
    return settings::rewriteSetting(settings::filePath(), keyName, path);
}

std::optional<QString> GameFiles::LocateGameFile(const QString &keyName, const QString &filter,
                                                 const std::function<bool(const QString &)> &accept,
                                                 const QString &errorText)
{
    m_choiceNotRemembered = false;
    const QString remembered = ReadSetting(keyName);
    if (settings::isUsable(remembered))
        return remembered;

    const QString chosen = m_prompts.openFile(filter);
    if (!accept(chosen)) {
        reportError(errorText);
        return std::nullopt;
    }
    m_choiceNotRemembered = !RewriteSetting(keyName, chosen);
    return chosen;
}

void GameFiles::runGame()
{
    const QString name = QString::fromLatin1(launcher::ExpectedName);
    const std::optional<QString> executable =
        LocateGameFile(name, name, launcher::hasExpectedLength,
                       QStringLiteral("Error: Falqueron.exe not selected. Or wrong version."));
    if (!executable)
        return;

    const QString launchWith = ReadSetting(QStringLiteral("LaunchWith"));
    // Made absolute before the working directory moves, so it still names the file just found.
    const QString program = QFileInfo(*executable).absoluteFilePath();
    const QString folder = launcher::workingFolderOf(*executable);
    if (!folder.isEmpty())
        QDir::setCurrent(folder);

    const launcher::Command command =
        launcher::commandFor(program, launchWith, QDir::currentPath());
    if (const auto failure = launcher::start(command)) {
        const QString what = launchWith.isEmpty()
                                 ? QStringLiteral("The game %1").arg(command.program)
                                 : QStringLiteral("The LaunchWith program %1").arg(command.program);
        reportError(QStringLiteral("Error: Falqueron.exe could not be started. %1 could not be "
                                   "started: %2.")
                        .arg(what, *failure));
        return;
    }
    m_setStatus(QStringLiteral("Launched Velmora Falqueron."));
}

void GameFiles::updateUserIni(const QStringList &addresses)
{
    // Writing no servers would only take away the ones the game knows.
    if (addresses.isEmpty()) {
        const QString text =
            QStringLiteral("No servers found: user.ini was not changed. Scan for games first.");
        m_prompts.message(QStringLiteral("Update User.ini"), text, Prompts::Icon::Information);
        m_setStatus(text);
        return;
    }
    m_setStatus(QStringLiteral("Updating User.ini ......"));
    const std::optional<QString> path =
        LocateGameFile(QStringLiteral("User.ini"), QStringLiteral("User.ini"),
                       userini::hasUserIniName, QStringLiteral("Error: user.ini not selected."));
    if (!path)
        return;

    switch (userini::updateFile(*path, addresses)) {
    case userini::UpdateResult::NotReadable:
        reportError(QStringLiteral("Error: user.ini could not be read."));
        return;
    case userini::UpdateResult::NotWritten:
        reportError(QStringLiteral("Error: user.ini could not be written."));
        return;
    case userini::UpdateResult::Updated:
        break;
    }
    m_prompts.message(QStringLiteral("Done :)"),
                      QStringLiteral("User.ini updated, you can launch the game."),
                      Prompts::Icon::Information);
    m_setStatus(m_choiceNotRemembered
                    ? QStringLiteral("User.ini updated. Its place could not be remembered: "
                                     "settings.ini could not be written.")
                    : QStringLiteral("User.ini updated."));
}

void GameFiles::reportError(const QString &text)
{
    m_prompts.message(QStringLiteral("Error"), text, Prompts::Icon::None);
    m_setStatus(text);
}

} // namespace gamefiles
