#include "app/dialogs.h"
#include "app/main_window.h"
#include "game/game_launcher.h"
#include "game/settings_file.h"
#include "game/user_ini.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

void frmMain::connectGameFiles()
{
    connect(cmdRunGame, &QPushButton::clicked, this, &frmMain::cmdRunGame_Click);
    connect(cmdUserINI, &QPushButton::clicked, this, &frmMain::cmdUserINI_Click);
}

void frmMain::RewriteSetting(const QString &keyName, const QString &path)
{
    settings::rewriteSetting(settings::filePath(), keyName, path);
}

std::optional<QString> frmMain::LocateGameFile(const QString &keyName, const QString &filter,
                                               const std::function<bool(const QString &)> &accept,
                                               const QString &errorText)
{
    const QString remembered = ReadSetting(keyName);
    if (settings::isUsable(remembered))
        return remembered;

    const QString chosen = dialogs::openFile(this, filter);
    if (!accept(chosen)) {
        reportGameFileError(errorText);
        return std::nullopt;
    }
    RewriteSetting(keyName, chosen);
    return chosen;
}

void frmMain::cmdRunGame_Click()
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

    if (!launcher::start(launcher::commandFor(program, launchWith, QDir::currentPath()))) {
        reportGameFileError(QStringLiteral("Error: Falqueron.exe could not be started."));
        return;
    }
    lblStatus->setText(QStringLiteral("Launched Velmora Falqueron."));
}

void frmMain::cmdUserINI_Click()
{
    lblStatus->setText(QStringLiteral("Updating User.ini ......"));
    const std::optional<QString> path =
        LocateGameFile(QStringLiteral("User.ini"), QStringLiteral("User.ini"),
                       userini::hasUserIniName, QStringLiteral("Error: user.ini not selected."));
    if (!path)
        return;

    QStringList addresses;
    for (int row = 0; row < lstGames->topLevelItemCount(); ++row)
        addresses.append(lstGames->topLevelItem(row)->data(0, TagRole).toString());

    switch (userini::updateFile(*path, addresses)) {
    case userini::UpdateResult::NotReadable:
        reportGameFileError(QStringLiteral("Error: user.ini could not be read."));
        return;
    case userini::UpdateResult::NotWritten:
        reportGameFileError(QStringLiteral("Error: user.ini could not be written."));
        return;
    case userini::UpdateResult::Updated:
        break;
    }
    dialogs::message(this, QStringLiteral("Done :)"),
                     QStringLiteral("User.ini updated, you can launch the game."),
                     dialogs::Icon::Information);
    lblStatus->setText(QStringLiteral("User.ini updated."));
}

void frmMain::reportGameFileError(const QString &text)
{
    dialogs::message(this, QStringLiteral("Error"), text);
    lblStatus->setText(text);
}
