#pragma once

#include <QString>

class QWidget;

// The window's modal dialogs behind a seam: a stand-in, while one is installed, answers in their
// place, so that no modal loop ever blocks a headless run.
namespace dialogs {

enum class Icon { None, Information };

// A modal message box with an OK button only.
void message(QWidget *parent, const QString &title, const QString &text, Icon icon = Icon::None);

// The open-file dialog with one bare file name as its filter. Returns the chosen file's full path,
// or an empty text when the dialog is cancelled.
QString openFile(QWidget *parent, const QString &filter);

class StandIn {
public:
    virtual ~StandIn() = default;
    virtual void message(const QString &title, const QString &text, Icon icon) = 0;
    virtual QString openFile(const QString &filter) = 0;
};

// Installs a stand-in for every dialog to come; nullptr puts the real dialogs back.
void setStandIn(StandIn *standIn);

} // namespace dialogs
