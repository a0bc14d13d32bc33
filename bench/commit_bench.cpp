// Times a rename tab commit of many pending renames with capture date writes, next to
// exiftool writing the same dates into the same photos.
//
//   commit_bench [N] [--keep]
//
// Writes N photos (default 1000) into a temporary folder and a copy of it: each is the
// camera-like photo of bench/camera_photo.h (4000 x 3000, about 5 MB, EXIF with dates and a
// thumbnail; made once and kept in the system's temporary folder) with a comment segment
// of its own, so that no two photos have the same bytes. Then times the commit's file steps
// (every photo renamed through its temporary name) and its date steps (three EXIF tags and
// the file times of every photo), and, as the reference,
// `exiftool -overwrite_original -AllDates=...` over the copy, and prints the ratio.
//
// The commit is driven through the rename tab's session, as the window drives it: a timer
// ticking every millisecond on this (the user-interface) thread records the longest gap
// between two ticks, that is the longest time the window could not have answered.
// Goal: under 50 ms.
#include <vips/vips8>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "camera_photo.h"
#include "renamer/commit_run.h"
#include "renamer/rename_session.h"
#include "renamer/row_data.h"

using namespace renamer;

namespace {

double seconds(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e9;
}

bool run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

// The cached camera photo's bytes.
QByteArray camera_photo_bytes() {
    QFile file(bench::cached_camera_photos(1).value(0));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (VIPS_INIT(argv[0])) {
        vips_error_exit(nullptr);
    }
    int n = 1000;
    bool keep = false;
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg == QLatin1String("--keep")) {
            keep = true;
        } else {
            n = arg.toInt();
        }
    }
    QTemporaryDir tmp;
    tmp.setAutoRemove(!keep);
    const QString ours = tmp.filePath(QStringLiteral("commit"));
    const QString theirs = tmp.filePath(QStringLiteral("exiftool"));
    QDir().mkpath(ours);
    QDir().mkpath(theirs);
    const QByteArray base = camera_photo_bytes();
    if (base.isEmpty()) {
        return 1;
    }

    PendingStore store;
    const LocalDateTime dt = LocalDateTime::make(QDate(2024, 5, 6), 7, 8, 9);
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        // A comment makes every photo's bytes its own.
        const QByteArray tag = QByteArray::number(i);
        QByteArray bytes = base.left(2);
        bytes.append(char(0xFF)).append(char(0xFE)).append(char(0)).append(char(tag.size() + 2));
        bytes += tag + base.mid(2);
        for (const QString& dir : {ours, theirs}) {
            QFile file(dir + QLatin1Char('/') + name);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        }
        PendingEntry e;
        e.path = ours + QLatin1Char('/') + name;
        e.orig_stem = name.chopped(4);
        e.ext = QStringLiteral(".jpg");
        e.stem = QStringLiteral("測点No%1").arg(n - i);
        e.dt = dt;
        e.ftime = true;
        store.put(pending_key(e.path), e);
    }
    const double mb = static_cast<double>(base.size()) * n / 1e6;
    std::printf("%d photos of %.0f kB (%.0f MB)\n", n, base.size() / 1e3, mb);

    // The whole commit as the tab runs it: plan, journal, renames, EXIF dates, file times,
    // on the session's worker while this thread runs its event loop.
    std::vector<PendingEntry> entries;
    for (const auto& [key, entry] : store) {
        entries.push_back(entry);
    }
    RenameSession session;
    {
        QEventLoop listed;
        QObject::connect(&session, &RenameSession::listed, &listed, &QEventLoop::quit);
        session.restore(ours, ours, entries, std::nullopt, {}, {});
        listed.exec();
    }
    CommitOutcome out;
    QElapsedTimer since_tick;
    qint64 longest_gap_ns = 0;
    int ticks = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest_gap_ns = std::max(longest_gap_ns, since_tick.nsecsElapsed());
        since_tick.restart();
        ++ticks;
    });
    const double t_commit = seconds([&] {
        QEventLoop done;
        QObject::connect(&session, &RenameSession::commitFinished, [&](const CommitReport& report) {
            out = report.outcome;
            done.quit();
        });
        since_tick.start();
        ticker.start();
        session.start_commit(QStringLiteral("underscore"), 2, {});
        done.exec();
        ticker.stop();
    });
    std::printf(
        "commit with journal: %.2f s (renames %d, EXIF dates %d, file times %d, "
        "%d failed)\n",
        t_commit, out.renamed, out.dt_written, out.ftime_written,
        static_cast<int>(out.failures.size()));
    std::printf(
        "longest gap in this thread's event loop during the commit: %.1f ms over %d "
        "ticks (goal < 50 ms)\n",
        longest_gap_ns / 1e6, ticks);

    const double t_exiftool = seconds([&] {
        run(QStringLiteral("exiftool"),
            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
             QStringLiteral("-AllDates=2024:05:06 07:08:09"), theirs});
    });
    std::printf("exiftool -AllDates= on the same photos: %.2f s\n", t_exiftool);
    std::printf("ratio of the commit to exiftool: %.2f\n", t_commit / t_exiftool);
    if (keep) {
        std::printf("kept in %s\n", qPrintable(tmp.path()));
    }
    return out.failed() ? 1 : 0;
}
