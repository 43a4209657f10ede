#pragma once

#include "game/game_files.h"

#include <QString>

#include <functional>

class QWidget;

// The window's dialogs. Each is modal to its window only, is deleted once it closes, and hands its
// answer to a callback: the window's one event loop keeps running meanwhile.
namespace dialogs {

enum class Icon { None, Information };

// A message box with an OK button only; dismissed runs once the player has closed it.
void message(QWidget *parent, const QString &title, const QString &text, Icon icon = Icon::None,
             std::function<void()> dismissed = {});

// The open-file dialog, CommonDialog1, with one bare file name as its filter; chosen runs with the
// chosen file's full path, or an empty text when the dialog is cancelled.
void openFile(QWidget *parent, const QString &filter, std::function<void(const QString &)> chosen);

// Closes the window's open dialogs without an answer: their callbacks never run. For a window
// about to go, whose owners the callbacks would reach.
void dropOpen(QWidget *parent);

// The game files' questions as these dialogs, each modal to the window.
class WindowPrompts : public gamefiles::Prompts {
public:
    explicit WindowPrompts(QWidget *window) : m_window(window) {}

    void message(const QString &title, const QString &text, Prompts::Icon icon,
                 std::function<void()> dismissed) override;
    void openFile(const QString &filter, std::function<void(const QString &)> chosen) override;

private:
    QWidget *m_window;
};

} // namespace dialogs
