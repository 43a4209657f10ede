/*
 * Builds a private desktop from long-running child processes and drives it with short-lived
 * command line tools. DesktopSession::start() brings up the X server, the session bus and the
 * accessibility bus in that order, as the later ones need the display number or bus address that
 * the earlier ones print. environment() hands those values to child processes, and run() uses it
 * for every tool call. BackgroundProcess owns one server or helper and splits its output into
 * lines.
 */
#include "desktop_session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>

namespace e2e {

namespace {

// Applies to each wait separately, so a whole desktop start may take several times as long.
constexpr int StartTimeoutMs = 15000;
const char *const AccessibilityBusLauncher = "/usr/libexec/at-spi-bus-launcher";

} // namespace

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // The condition gets one last try after the deadline, so a change made during the final
        // round of events still counts.
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Constructor and destructor are defined here because the header only declares QProcess, and
// unique_ptr needs the complete type to delete it.
BackgroundProcess::BackgroundProcess() : m_process(std::make_unique<QProcess>())
{
}

BackgroundProcess::~BackgroundProcess()
{
    stop();
}

bool BackgroundProcess::start(const QString &program, const QStringList &arguments,
                              const QProcessEnvironment &environment)
{
    m_process->setProcessEnvironment(environment);
    // Keeps error messages out of the lines that readLine() parses and leaves them for errors().
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(program, arguments);
    return m_process->waitForStarted(StartTimeoutMs);
}

QString BackgroundProcess::readLine(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // One read may bring several lines or part of one, so the surplus stays in m_pending for
        // the next call. With "ab\ncd", end is 2, "ab" is returned, three bytes are removed and
        // "cd" waits for its line end.
        m_pending += m_process->readAllStandardOutput();
        const qsizetype end = m_pending.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            return QString::fromUtf8(line).trimmed();
        }
        // Checked only after the buffer was searched, so a complete line is still delivered when
        // the time is up or the process has ended. A blank line also comes back as an empty
        // string.
        if (deadline.hasExpired() || m_process->state() == QProcess::NotRunning)
            return QString();
        // Waits in slices of at most 50 ms, because this call blocks the event loop, which gets
        // its turn on the next line.
        m_process->waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 50)));
        QCoreApplication::processEvents();
    }
}

void BackgroundProcess::write(const QByteArray &bytes)
{
    m_process->write(bytes);
    // QProcess only buffers the bytes in write(); this pushes them out without relying on a
    // running event loop.
    m_process->waitForBytesWritten(1000);
}

void BackgroundProcess::stop()
{
    // Makes a repeated stop(), or one on a process never started, do nothing. The destructor
    // relies on this after an explicit stop().
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->terminate(); // SIGTERM to its process id
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString BackgroundProcess::errors() const
{
    // Reading empties the channel, so a second call returns only what was written since the first.
    return QString::fromLocal8Bit(m_process->readAllStandardError());
}

DesktopSession::DesktopSession() = default;

DesktopSession::~DesktopSession()
{
    stop();
}

bool DesktopSession::start()
{
    if (!m_home.isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return false;
    }
    // XDG_RUNTIME_DIR must exist and be open to its owner alone, so it is created here with those
    // permissions before any server starts.
    QDir(m_home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Stops at the first failure, which leaves its reason in m_problem. Servers already running
    // stay up until stop() or the destructor.
    return startXServer() && startSessionBus() && startAccessibilityBus();
}

void DesktopSession::stop()
{
    // Reverse order of starting, so that clients go before the server they are connected to.
    m_accessibilityBus.stop();
    m_sessionBus.stop();
    m_xserver.stop();
}

bool DesktopSession::startXServer()
{
    // -displayfd: the server picks a free display and tells its number once it accepts clients.
    if (!m_xserver.start(QStringLiteral("Xvfb"),
                         {QStringLiteral("-displayfd"), QStringLiteral("1"),
                          QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")},
                         QProcessEnvironment::systemEnvironment())) {
        m_problem = QStringLiteral("Xvfb did not start");
        return false;
    }
    const QString number = m_xserver.readLine(StartTimeoutMs);
    if (number.isEmpty()) {
        m_problem = QStringLiteral("Xvfb gave no display: ") + m_xserver.errors();
        return false;
    }
    // The server prints a bare number: 99 becomes the display name ":99".
    m_display = QLatin1Char(':') + number;
    return true;
}

bool DesktopSession::startSessionBus()
{
    // --nofork keeps the daemon as the child that m_sessionBus owns, so stop() reaches it. The
    // address is printed on standard output, where readLine() picks it up.
    if (!m_sessionBus.start(QStringLiteral("dbus-daemon"),
                            {QStringLiteral("--session"), QStringLiteral("--nofork"),
                             QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")},
                            environment())) {
        m_problem = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    m_busAddress = m_sessionBus.readLine(StartTimeoutMs);
    if (m_busAddress.isEmpty()) {
        m_problem = QStringLiteral("dbus-daemon gave no address: ") + m_sessionBus.errors();
        return false;
    }
    return true;
}

bool DesktopSession::startAccessibilityBus()
{
    // Started before the program: a program that finds no accessibility bus at start-up never
    // registers with it.
    if (!m_accessibilityBus.start(QString::fromLatin1(AccessibilityBusLauncher),
                                  {QStringLiteral("--launch-immediately")}, environment())) {
        m_problem = QStringLiteral("at-spi-bus-launcher did not start");
        return false;
    }
    // A started launcher may not have claimed its name on the bus yet, so the bus is asked
    // repeatedly. A failed dbus-send leaves the reply empty, which counts as not yet.
    const bool owned = waitUntil(
        [this] {
            QString reply;
            run(QStringLiteral("dbus-send"),
                {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                 QStringLiteral("--dest=org.freedesktop.DBus"),
                 QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                 QStringLiteral("string:org.a11y.Bus")},
                &reply);
            return reply.contains(QLatin1String("boolean true"));
        },
        StartTimeoutMs);
    if (!owned)
        m_problem =
            QStringLiteral("the accessibility bus did not come up: ") + m_accessibilityBus.errors();
    return owned;
}

QProcessEnvironment DesktopSession::environment() const
{
    // Built anew on each call from the current display and bus address, so a copy taken before
    // start() has finished lacks them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // a real X window, not the test's offscreen one
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    env.remove(QStringLiteral("SESSION_MANAGER"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    if (!m_busAddress.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    // Makes Qt programs expose their controls although no screen reader has announced itself.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
    return env;
}

bool DesktopSession::run(const QString &program, const QStringList &arguments, QString *output,
                         int timeoutMs) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    // The time-out counts separately for starting and for finishing, so a call can last about
    // twice timeoutMs.
    if (!process.waitForStarted(timeoutMs))
        return false;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    // Filled on a non-zero exit status too, but left untouched when the program did not start or
    // ran out of time.
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

quint64 DesktopSession::findWindow(const QString &title) const
{
    QString found;
    // xdotool takes the name as a regular expression that may match part of a title. Escaping and
    // anchoring make it exact: "a.b" becomes "^a\.b$".
    const QString pattern = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    if (!run(QStringLiteral("xdotool"),
             {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
              pattern},
             &found))
        return 0;
    // One window id stands on each line and the first is taken; with no line the empty string
    // converts to 0.
    return found.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0).toULongLong();
}

QRect DesktopSession::windowGeometry(quint64 window) const
{
    QString shell;
    if (!run(QStringLiteral("xdotool"),
             {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
              QString::number(window)},
             &shell))
        return {};
    // The tool prints lines such as X=10, Y=20, WIDTH=640 and HEIGHT=480, which give QRect(10, 20,
    // 640, 480). Other lines are ignored, and a missing value stays 0.
    int values[4] = {0, 0, 0, 0};
    const char *const names[4] = {"X", "Y", "WIDTH", "HEIGHT"};
    for (const QString &line : shell.split(QLatin1Char('\n'))) {
        for (int i = 0; i < 4; ++i) {
            if (line.startsWith(QLatin1String(names[i]) + QLatin1Char('=')))
                values[i] = line.section(QLatin1Char('='), 1).toInt();
        }
    }
    return QRect(values[0], values[1], values[2], values[3]);
}

bool DesktopSession::click(const QPoint &screenPoint) const
{
    // No --sync: it waits for the pointer to move, forever when it is already there.
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(screenPoint.x()),
                QString::number(screenPoint.y()), QStringLiteral("click"), QStringLiteral("1")});
}

bool DesktopSession::type(const QString &text) const
{
    // The "--" lets text begin with a dash without being read as an option. At 15 ms a character,
    // the delays alone fill the 30 seconds at 2000 characters.
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"),
                QStringLiteral("--"), text},
               nullptr, 30000);
}

bool DesktopSession::key(const QString &keyName) const
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("key"), keyName});
}

bool DesktopSession::screenshot(const QString &path, const QRect &area) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // From the screen, not from the window, so that its dialogs on top show as well.
    QStringList arguments{QStringLiteral("-window"), QStringLiteral("root")};
    // An empty area takes the whole screen. QRect(10, 20, 640, 480) becomes "640x480+10+20", and
    // +repage drops the offset that the crop would otherwise leave in the image.
    if (!area.isEmpty())
        arguments << QStringLiteral("-crop")
                  << QStringLiteral("%1x%2+%3+%4")
                         .arg(area.width())
                         .arg(area.height())
                         .arg(area.x())
                         .arg(area.y())
                  << QStringLiteral("+repage");
    return run(QStringLiteral("import"), arguments << path);
}

} // namespace e2e
