#pragma once

#include <QString>

class QTemporaryDir;
class QWidget;

namespace testsupport {

// Writes bytes to a file, creating its folder; returns false when it could not.
bool writeFile(const QString &path, const QByteArray &bytes);

// The whole content of a file, or an empty array when it cannot be read.
QByteArray readFile(const QString &path);

// Closes the window from inside a running event loop, as a player does, and gives the status the
// loop ended with; -1 when it did not end within the time.
int closeInEventLoop(QWidget &window, int timeoutMs = 10000);

} // namespace testsupport
