// Scans for bench/windows/wine_scan.py: the candidates of a file (one address a line), the given
// number of times, each scan with the program's own engine, clock and precise timer, on Linux or
// under Wine. Prints one line a scan: its wall time in milliseconds, servers found, queries sent.
#include "scan/scan_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_scan_file CANDIDATES-FILE SCANS\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    QList<scan::ScanCandidate> candidates;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            candidates.append({QString::fromLatin1(line.trimmed()), {}});
    }
    const int scans = QByteArray(argv[2]).toInt();

    scan::ScanEngine engine;
    QElapsedTimer clock;
    int done = 0;
    QObject::connect(&engine, &scan::ScanEngine::finished, &app, [&] {
        const scan::ScanCounts &counts = engine.counts();
        std::printf("scan %d: %.1f ms, %d servers, %d queries\n", done + 1,
                    clock.nsecsElapsed() / 1e6, counts.rows, counts.queries);
        std::fflush(stdout);
        if (!engine.trouble().isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(engine.trouble()));
            QCoreApplication::exit(1);
        } else if (++done == scans) {
            QCoreApplication::quit();
        } else {
            // A pause between scans, so the servers' late answers of one never meet the next.
            QTimer::singleShot(1000, &app, [&] {
                clock.start();
                engine.start(candidates);
            });
        }
    });
    QTimer::singleShot(0, &app, [&] {
        clock.start();
        engine.start(candidates);
    });
    return QCoreApplication::exec();
}
