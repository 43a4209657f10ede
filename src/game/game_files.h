#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace gamefiles {

// The questions the game-file actions put to the player: a modal message box, and the open-file
// dialog with one bare file name as its filter (an empty text when it is cancelled).
class Prompts {
public:
    enum class Icon { None, Information };

    virtual ~Prompts() = default;
    virtual void message(const QString &title, const QString &text, Icon icon) = 0;
    virtual QString openFile(const QString &filter) = 0;
};

// "Launch Velmora" and "Update User.ini": where the game's files lie (remembered in settings.ini
// or asked for), starting the game, and writing the servers found into its user.ini.
class GameFiles {
public:
    using StatusFunction = std::function<void(const QString &)>;

    GameFiles(Prompts &prompts, StatusFunction setStatus);

    void runGame();
    // The addresses are the server rows' tags, in row order.
    void updateUserIni(const QStringList &addresses);

    // The value of one key of settings.ini.
    static QString ReadSetting(const QString &keyName);
    // Remembers a path under one key of settings.ini; false when settings.ini was not written.
    static bool RewriteSetting(const QString &keyName, const QString &path);

    // The remembered path when it is usable; otherwise the player's choice from the open-file
    // dialog, remembered when it passes the acceptance test. Nothing, after the error text has
    // been shown and put on the status line, when the choice fails.
    std::optional<QString> LocateGameFile(const QString &keyName, const QString &filter,
                                          const std::function<bool(const QString &)> &accept,
                                          const QString &errorText);

private:
    void reportError(const QString &text);

    Prompts &m_prompts;
    StatusFunction m_setStatus;
    // Set by LocateGameFile when settings.ini could not take the accepted choice.
    bool m_choiceNotRemembered = false;
};

} // namespace gamefiles
