#pragma once

#include <thread>

// The system's font configuration, read on a thread of its own from the start of the program.
// Where Qt finds its fonts through fontconfig (Linux and the other Unix systems), reading that
// configuration (its XML files and caches) is the largest part of the first font, some
// milliseconds before the window can lay out any text. Begun before the QApplication, it is read
// while the application connects to the display. Elsewhere it does nothing.
class FontConfigLoad {
public:
    FontConfigLoad();
    ~FontConfigLoad();
    FontConfigLoad(const FontConfigLoad &) = delete;
    FontConfigLoad &operator=(const FontConfigLoad &) = delete;

    // Returns once the configuration has been read. Call it before the first font is used: Qt
    // would otherwise read the whole configuration again itself rather than wait for this one.
    void wait();

private:
    std::thread m_thread;
};
