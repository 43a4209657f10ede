#pragma once

#include <QString>
#include <QtGlobal>

// The program's sockets, and Qt Network with all it brings (Kerberos, libproxy and the C++
// locale it sets up), live in a module beside the program that is loaded when the player first
// connects or scans: a window that has only started never maps them.
namespace networkmodule {

// The module's function of that name, the module loaded on first use from the program's own
// folder. When it cannot be had, nullptr, with error saying why in the player's words.
QFunctionPointer function(const char *name, QString *error);

// A function linked into the program itself (tests, static builds), found before the module's.
void provide(const char *name, QFunctionPointer function);

} // namespace networkmodule
