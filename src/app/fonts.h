#pragma once

#include <QFont>

// The window's two fonts.
namespace fonts {

// MS Sans Serif at 8.25 points, or its nearest twin: every control and dialog.
QFont dialog();
// Courier at 9.75 points, or its nearest twin: the help text.
QFont fixed();

} // namespace fonts
