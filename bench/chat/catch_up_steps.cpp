// Where the window's time goes while chat lines trickle in: the lobby shown in a real window,
// one channel line every PERIOD ms for SECONDS, and the main thread's own processor time of each
// event the window handles, by what it was (the line's append, the transcript box's catch-up, a
// paint, ...), each without the events handled inside it, and what the event loop took besides.
// Run on the platform players have (under Xvfb here: the xcb platform).
// Usage: catch_up_steps [PERIOD [SECONDS]]

#include "app/main_window.h"
#include "app/transcript_view.h"
#include "chat/chat_session.h"
#include "support/bench_controls.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using benchsupport::control;
using benchsupport::showLobbyOpen;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Times every event it delivers, each without the events delivered inside it.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_timing)
            return QApplication::notify(receiver, event);
        const std::string step = m_name ? m_name(receiver, event) : std::string();
        const double start = threadSeconds();
        m_inner.push_back(0);
        const bool result = QApplication::notify(receiver, event);
        const double total = threadSeconds() - start;
        const double inner = m_inner.back();
        m_inner.pop_back();
        if (!m_inner.empty())
            m_inner.back() += total;
        Step &entry = m_steps[step];
        entry.seconds += total - inner;
        ++entry.count;
        return result;
    }

    struct Step {
        double seconds = 0;
        long count = 0;
    };
    std::function<std::string(QObject *, QEvent *)> m_name;
    std::map<std::string, Step> m_steps;
    bool m_timing = false;

private:
    std::vector<double> m_inner;
};

} // namespace

int main(int argc, char *argv[])
{
    TimedApplication app(argc, argv);
    const int periodMs = argc > 1 ? std::atoi(argv[1]) : 100;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    if (periodMs < 1 || seconds < 1 || seconds > 600) {
        std::fprintf(stderr, "usage: catch_up_steps [PERIOD [SECONDS]]\n");
        return 2;
    }

    QTemporaryDir folder;
    frmMain window(folder.path());
    window.show();
    showLobbyOpen(window);
    auto *session = control<chat::ChatSession>(window, "chatSession");
    // The catch-up runs on a single-shot timer of at most its interval: the only one so short
    // while no scan runs.
    const auto isFrameTimer = [](QObject *receiver) {
        const auto *timer = qobject_cast<QTimer *>(receiver);
        return timer && timer->isSingleShot() && timer->interval() <= TranscriptView::CatchUpMs;
    };

    int k = 0;
    const auto line = [&k] {
        ++k;
        return QStringLiteral(":pilot%1!pilot@127.0.0.9 PRIVMSG #skirmora :message %2, looking for "
                              "a wingman tonight, anyone up for a dogfight over the canyon?")
            .arg(k % 50)
            .arg(k);
    };
    for (int i = 0; i < 200; ++i) // a full transcript, as after a join
        session->transcript().display(line());

    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feed, &QTimer::timeout, &window,
                     [&] { session->transcript().display(line()); });
    app.m_name = [&](QObject *receiver, QEvent *event) -> std::string {
        if (event->type() == QEvent::Timer) {
            if (receiver == &feed)
                return "append a line";
            if (isFrameTimer(receiver))
                return "box catch-up (edit, layout, scroll)";
            return "other timer";
        }
        if (event->type() == QEvent::UpdateRequest)
            return "paint and flush (besides the paints)";
        if (event->type() == QEvent::Paint)
            return "paint (the widgets' drawing)";
        return "other event " + std::to_string(event->type());
    };

    double loopStart = 0;
    QTimer::singleShot(2000, &window, [&] { // warm-up over
        app.m_steps.clear();
        app.m_timing = true;
        loopStart = threadSeconds();
    });
    QTimer::singleShot(2000 + seconds * 1000, &window, [&] {
        app.m_timing = false;
        const double all = threadSeconds() - loopStart;
        double events = 0;
        std::printf("%d s, a line every %d ms: main thread %.3f ms of processor time a second\n",
                    seconds, periodMs, 1000 * all / seconds);
        for (const auto &[name, step] : app.m_steps) {
            events += step.seconds;
            std::printf("  %-40s %7ld times  %8.3f ms each  %7.3f ms a second\n", name.c_str(),
                        step.count, 1000 * step.seconds / static_cast<double>(step.count),
                        1000 * step.seconds / seconds);
        }
        std::printf("  %-40s %24s %7.3f ms a second\n", "event loop besides", "",
                    1000 * (all - events) / seconds);
        app.quit();
    });
    feed.start(periodMs);
    return app.exec();
}
