#pragma once

#include <QApplication>

#include <memory>

// Makes the program's QApplication. Where Qt cannot open the display it was pointed at, it would
// abort with a page of advice on platform plugins; the player is told in one line naming the
// display instead, and the process ends with status 1, as when no display is set at all.
std::unique_ptr<QApplication> startApplication(int &argc, char *argv[]);
