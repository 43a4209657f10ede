#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Starting the game's executable from its own folder.
namespace launcher {

// The executable's name: its settings key, the dialog's filter and the measure of its folder.
inline constexpr char ExpectedName[] = "Falqueron.exe";

// The length of the supported version of the executable; only a chosen file of exactly this
// length is accepted.
inline constexpr qint64 ExpectedLength = 290816;

// True when the path names a file of exactly ExpectedLength bytes.
bool hasExpectedLength(const QString &path);

// The folder to start the game in: the path with as many characters cut from its end as
// ExpectedName has, whatever name actually ends it, so C:\Games\Velmora\Falqueron.exe gives
// C:\Games\Velmora\. An empty text when the path is not longer than that.
QString workingFolderOf(const QString &executablePath);

// What is started: the executable itself without arguments, or, when launchWith names a program
// (a compatibility layer such as wine), that program with the executable's path as its one
// argument. Either way in the working directory given.
struct Command {
    QString program;
    QStringList arguments;
    QString workingDirectory;

    bool operator==(const Command &other) const
    {
        return program == other.program && arguments == other.arguments &&
               workingDirectory == other.workingDirectory;
    }
};
Command commandFor(const QString &executablePath, const QString &launchWith,
                   const QString &workingDirectory);

// Starts the command without waiting for it; the system's reason when it could not be started.
std::optional<QString> start(const Command &command);

} // namespace launcher
