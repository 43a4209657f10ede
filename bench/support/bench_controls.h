#pragma once

// The window's controls for the benchmarks, by the object names the program gives them.

#include <QObject>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace benchsupport {

// A child of the window by its object name; a benchmark cannot go on without it, so a missing
// one ends the process with its name.
template <class T> T *control(const QObject &window, const char *name)
{
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    if (!found) {
        std::fprintf(stderr, "no control named %s\n", name);
        std::exit(1);
    }
    return found;
}

} // namespace benchsupport
