#pragma once

#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QProcess;

namespace e2e {

// Runs the event loop until the condition holds or the time is up; true when it held.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

// A helper process the test starts and owns: it is stopped by its process id at the latest when
// the object goes.
class BackgroundProcess {
public:
    BackgroundProcess();
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess &) = delete;
    BackgroundProcess &operator=(const BackgroundProcess &) = delete;

    bool start(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment);
    // Waits for one line on its standard output; empty on time-out.
    QString readLine(int timeoutMs);
    void write(const QByteArray &bytes);
    // Terminates the process, then kills it if it does not end.
    void stop();
    // What it wrote to its standard error, for failure messages.
    QString errors() const;

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
};

// A desktop of the test's own: an X server (Xvfb) and a session bus with the accessibility bus
// on it, so that programs started in it show real windows and expose their controls over AT-SPI.
class DesktopSession {
public:
    DesktopSession();
    ~DesktopSession();

    // Starts the three servers; false (see problem()) when one did not come up in time.
    bool start();
    void stop();
    QString problem() const { return m_problem; }

    // The environment for a program on this desktop: display, session bus, accessibility on, and
    // a home and runtime folder of its own, so that no file of the user's desktop is touched.
    QProcessEnvironment environment() const;

    // A desktop tool (xdotool, import, dbus-send) run to its end on this desktop; true on exit
    // status 0.
    bool run(const QString &program, const QStringList &arguments, QString *output = nullptr,
             int timeoutMs = 10000) const;

    // A mapped top-level window with exactly this title, 0 when there is none.
    quint64 findWindow(const QString &title) const;
    // The window's place on the screen, empty when it is gone.
    QRect windowGeometry(quint64 window) const;

    // A player's input: a left click at a point of the screen, typed text, one key (xdotool
    // names, e.g. "Return", "ctrl+a").
    bool click(const QPoint &screenPoint) const;
    bool type(const QString &text) const;
    bool key(const QString &keyName) const;

    // A PNG of the screen, or of one area of it.
    bool screenshot(const QString &path, const QRect &area = QRect()) const;

private:
    bool startXServer();
    bool startSessionBus();
    bool startAccessibilityBus();

    QTemporaryDir m_home;
    BackgroundProcess m_xserver;
    BackgroundProcess m_sessionBus;
    BackgroundProcess m_accessibilityBus;
    QString m_display;
    QString m_busAddress;
    QString m_problem;
};

} // namespace e2e
