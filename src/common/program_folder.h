#pragma once

#include <QString>

// The program's own folder, where settings.ini and ips.txt live: the executable's folder, whatever
// the working directory.
namespace programfolder {

QString path();

// A file of that folder by its name.
QString file(const QString &name);

// Points the program at another folder for as long as it lives, so a test never reads or writes
// the developer's own files; the folder in force before comes back when it goes, also when the
// test fails.
class ScopedOverride {
public:
    explicit ScopedOverride(const QString &folder);
    ~ScopedOverride();
    ScopedOverride(const ScopedOverride &) = delete;
    ScopedOverride &operator=(const ScopedOverride &) = delete;

private:
    QString m_previous;
};

} // namespace programfolder
