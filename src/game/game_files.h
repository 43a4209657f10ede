#pragma once

#include "common/text_lines.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace gamefiles {

// The questions the game-file actions put to the player: a message box, and the open-file dialog
// with one bare file name as its filter. Each answers through its callback, which may run at once
// or once the player has answered.
class Prompts {
public:
    enum class Icon { None, Information };

    virtual ~Prompts() = default;
    // dismissed runs once the player has closed the box.
    virtual void message(const QString &title, const QString &text, Icon icon,
                         std::function<void()> dismissed) = 0;
    // chosen runs with the chosen file's path, or an empty text when the dialog is cancelled.
    virtual void openFile(const QString &filter, std::function<void(const QString &)> chosen) = 0;
};

// "Launch Velmora" and "Update User.ini": where the game's files lie (remembered in settings.ini
// or asked for), starting the game, and writing the servers found into its user.ini. Each action
// goes on from the player's answers; while one waits for an answer, another press is ignored.
class GameFiles {
public:
    using StatusFunction = std::function<void(const QString &)>;

    // settings.ini is the one in the program's folder.
    GameFiles(Prompts &prompts, StatusFunction setStatus, const QString &programFolder);

    void runGame();
    // The addresses are the server rows' tags, in row order.
    void updateUserIni(const QStringList &addresses);

private:
    using FoundFunction = std::function<void(const QString &)>;

    // found runs with the remembered path when it is usable; otherwise with the player's choice
    // from the open-file dialog, remembered, when it passes the acceptance test. When the choice
    // fails, the error text is shown and put on the status line instead, which ends the action.
    void locateGameFile(const QString &keyName, const QString &filter,
                        const std::function<bool(const QString &)> &accept,
                        const QString &errorText, FoundFunction found);
    void launch(const QString &executable);
    void writeUserIni(const QString &path, const QStringList &addresses);
    // Shows a box; once it is closed, the status line takes the status and the action ends.
    void tell(const QString &title, const QString &text, Prompts::Icon icon, const QString &status);
    // The error box; the status line shows its text at once, and again once it is closed.
    void reportError(const QString &text);
    void finish(const QString &status);

    Prompts &m_prompts;
    StatusFunction m_setStatus;
    QString m_settingsFile;
    // From a press until its last message is closed.
    bool m_busy = false;
    // settings.ini as the press read it.
    textlines::ReadResult m_settings;
    // Set by locateGameFile when settings.ini could not take the accepted choice.
    bool m_choiceNotRemembered = false;
};

} // namespace gamefiles
