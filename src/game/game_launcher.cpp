/*
 * Checks an executable by its size, derives its folder from the length of the expected name, and
 * builds and starts the command. commandFor() only assembles values; start() alone creates a
 * process.
 */
#include "game/game_launcher.h"

#include <QFileInfo>
#include <QProcess>

namespace launcher {

bool hasExpectedLength(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile() && info.size() == ExpectedLength;
}

QString workingFolderOf(const QString &executablePath)
{
    // sizeof counts the closing zero, so 14 - 1 = 13 characters are cut.
    const qsizetype cut = qsizetype(sizeof(ExpectedName) - 1);
    if (executablePath.size() <= cut)
        return QString();
    return executablePath.chopped(cut);
}

Command commandFor(const QString &executablePath, const QString &launchWith,
                   const QString &workingDirectory)
{
    if (launchWith.isEmpty())
        return {executablePath, {}, workingDirectory};
    // launchWith is taken whole as the program, so a value with spaces is not split into a program
    // and its options.
    return {launchWith, {executablePath}, workingDirectory};
}

std::optional<QString> start(const Command &command)
{
    // Started directly, never through a shell, so no character of a path can change the command.
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    process.setWorkingDirectory(command.workingDirectory);
    if (process.startDetached())
        return std::nullopt;
    return process.errorString();
}

} // namespace launcher
