#pragma once

#include <QString>

class QTemporaryDir;

namespace testsupport {

// Writes bytes to a file, creating its folder; returns false when it could not.
bool writeFile(const QString &path, const QByteArray &bytes);

// The whole content of a file, or an empty array when it cannot be read.
QByteArray readFile(const QString &path);

} // namespace testsupport
