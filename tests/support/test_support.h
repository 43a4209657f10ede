#pragma once

#include <QString>

class QTemporaryDir;
class QWidget;

namespace testsupport {

// Writes bytes to a file, creating its folder; returns false when it could not.
bool writeFile(const QString &path, const QByteArray &bytes);

// The whole content of a file, or an empty array when it cannot be read.
QByteArray readFile(const QString &path);

// The resident memory of this process in bytes; -1 where it cannot be read (not Linux).
qint64 residentBytes();

// AddressSanitizer keeps freed memory in quarantine, so resident memory says nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MemoryIsMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool MemoryIsMeasurable = false;
#else
constexpr bool MemoryIsMeasurable = true;
#endif
#else
constexpr bool MemoryIsMeasurable = true;
#endif

// Closes the window from inside a running event loop, as a player does, and gives the status the
// loop ended with; -1 when it did not end within the time.
int closeInEventLoop(QWidget &window, int timeoutMs = 10000);

} // namespace testsupport
