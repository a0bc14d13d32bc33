// Times photo book builds of camera photos, as whole processes of the command line
// kanamiru-photobook, against libvips' own tools over the same files.
//
//   photobook_bench [N] [--runs R] [--link-only] [--embed-only] [--memory-only]
//                   [--distinct D] [--keep]
//
// Places N camera-like photos (default 1000; bench/camera_photo.h: 4000 x 3000, about
// 5 MB, noise per channel, EXIF dates and a thumbnail, every fourth on its side with
// orientation 6) in 10 photo folders of a temporary site folder. The photos are made on
// every core once and kept in the system's temporary folder for later runs; beyond D
// distinct photos (default 1000) they are hard links to the same files under further
// names. Then, R times each (default 3), alternating:
// - link mode: kanamiru-photobook SITE against `vipsheader` over the same files (one
//   process, every file named), the header reader libvips itself offers;
// - embed mode: kanamiru-photobook --embed SITE (pictures shrunk to 800 px on every core)
//   against `vipsthumbnail -s 800` over the same files (one process, sequential).
// The medians are printed with the processor time of each and, for the builds, the peak
// memory (resident set of the process); then each figure beside its reference, their ratio
// and the goal, met or missed: link time at most 0.6 times vipsheader's, embed time at most
// 0.18 times vipsthumbnail's (on idle cores), embed processor time at most 1.1 times, peak
// memory under 180 MB. --memory-only runs only the embed build, for its peak memory at
// scale. After the embed comparison, the same build with --pdf: the PDF's own time, which
// the command line measures and tells on standard error when the bench asks for it
// (goal: under a second), its size beside the workbook's, the peak memory. A first
// vipsheader pass, not timed, brings the photos into the file cache. --keep leaves the site
// folder in place and prints where it is.
#include <vips/vips8>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "camera_photo.h"
#include "cli/command_line.h"

namespace {

constexpr int FOLDERS = 10;
// The goals, each a ratio to the reference or a limit.
constexpr double LINK_GOAL = 0.6;       // time, to vipsheader over the same files
constexpr double EMBED_GOAL = 0.18;     // time, to sequential vipsthumbnail -s 800
constexpr double EMBED_CPU_GOAL = 1.1;  // processor time, to the same
constexpr double MEMORY_GOAL_MB = 180;  // embed build's peak, at any count
constexpr double PDF_SIZE_GOAL = 1.3;   // PDF's size, to the workbook's
constexpr double PDF_TIME_GOAL = 1.0;   // seconds the PDF adds to a build

struct Run {
    double secs = 0;
    double cpu_secs = 0;  // user and system time of the process and its children
    double peak_mb = 0;
    bool ok = false;
    QByteArray err;  // standard error, when asked for
};

// Resident memory of this process now, in MB.
double own_rss_mb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
            }
        }
    }
    return 0;
}

// One process from start to exit, with its peak resident memory. Linux keeps, in a
// child's peak, the memory of the process it was started from until it replaced itself
// with the program (it survives exec), and this bench holds far more than a build: the
// program is started through GNU time, a small process, which reads the peak for us
// (both the program and its reference, so that both pay the same small start). Without
// it the figure is at least this bench's own memory, which is printed beside.
Run run_process(const QString& program, const QStringList& args, const QString& cwd,
                bool keep_err = false) {
    Run run;
    QElapsedTimer clock;
#ifndef _WIN32
    static const bool have_time = QFileInfo(QStringLiteral("/usr/bin/time")).isExecutable();
    QTemporaryFile peak_file;
    std::vector<QByteArray> bytes;
    if (have_time && peak_file.open()) {
        bytes = {"/usr/bin/time", "-f", "%M", "-o", QFile::encodeName(peak_file.fileName())};
    }
    bytes.push_back(QFile::encodeName(program));
    for (const QString& arg : args) {
        bytes.push_back(QFile::encodeName(arg));
    }
    std::vector<char*> argv;
    for (QByteArray& b : bytes) {
        argv.push_back(b.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tools' own output is not wanted; their exit code tells whether they succeeded.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QTemporaryFile err_file;
    if (keep_err && err_file.open()) {
        posix_spawn_file_actions_addopen(&actions, 2, QFile::encodeName(err_file.fileName()),
                                         O_WRONLY | O_TRUNC, 0);
    }
    const QByteArray old_cwd = QFile::encodeName(QDir::currentPath());
    QDir::setCurrent(cwd);
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    QDir::setCurrent(QFile::decodeName(old_cwd));
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.secs = double(clock.nsecsElapsed()) / 1e9;
    run.peak_mb = double(usage.ru_maxrss) / 1024.0;
    run.cpu_secs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (keep_err) {
        run.err = err_file.readAll();
    }
    if (bytes.front() == "/usr/bin/time") {
        // GNU time reports the peak in kB on the file's last line.
        const QList<QByteArray> lines = peak_file.readAll().trimmed().split('\n');
        run.peak_mb = lines.last().trimmed().toDouble() / 1024.0;
    }
#else
    QProcess process;
    process.setWorkingDirectory(cwd);
    process.setStandardOutputFile(QProcess::nullDevice());
    clock.start();
    process.start(program, args);
    process.waitForFinished(-1);
    run.secs = double(clock.nsecsElapsed()) / 1e9;
    if (keep_err) {
        run.err = process.readAllStandardError();
    }
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
#endif
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Series {
    std::vector<Run> runs;

    double median_secs(bool cpu = false) const {
        std::vector<double> s;
        for (const Run& r : runs) {
            s.push_back(cpu ? r.cpu_secs : r.secs);
        }
        std::sort(s.begin(), s.end());
        return s.empty() ? 0 : s[s.size() / 2];
    }
    double peak_mb() const {
        double peak = 0;
        for (const Run& r : runs) {
            peak = std::max(peak, r.peak_mb);
        }
        return peak;
    }
    bool ok() const {
        return std::all_of(runs.begin(), runs.end(), [](const Run& r) { return r.ok; });
    }
    QString spread() const {
        QStringList all;
        for (const Run& r : runs) {
            all << QString::number(r.secs, 'f', 2);
        }
        return all.join(QStringLiteral(" "));
    }
};

void row(const char* what, const Series& series, int photos, bool memory) {
    const double secs = series.median_secs();
    std::printf("  %-36s %8.2f s %8.2f ms/photo %8.2f s cpu", what, secs, secs * 1000.0 / photos,
                series.median_secs(true));
    if (memory) {
        std::printf(" %6.0f MB peak", series.peak_mb());
    }
    std::printf("   runs: %s%s\n", series.spread().toUtf8().constData(),
                series.ok() ? "" : "  (FAILED)");
}

// Program and reference runs, alternating, so that neither gains from the other's
// warming of caches or loses to a burst of other work on the machine.
void compare(const QString& program, const QStringList& program_args, const QString& reference,
             const QStringList& reference_args, const QString& cwd, int runs, Series& ours,
             Series& theirs) {
    for (int i = 0; i < runs; ++i) {
        ours.runs.push_back(run_process(program, program_args, cwd));
        theirs.runs.push_back(run_process(reference, reference_args, cwd));
    }
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

// Figure, reference, their ratio and the goal on one line.
void ratio_line(const char* what, double figure, double reference, double goal, const char* unit) {
    const double ratio = reference > 0 ? figure / reference : 0;
    std::printf("  %-22s %8.2f %s against %8.2f %s: ratio %.2f, goal at most %.2f: %s\n", what,
                figure, unit, reference, unit, ratio, goal, verdict(ratio <= goal));
}

void memory_line(double peak_mb) {
    std::printf("  %-22s %8.0f MB: goal under %.0f MB: %s\n", "peak memory", peak_mb,
                MEMORY_GOAL_MB, verdict(peak_mb < MEMORY_GOAL_MB));
}

double load_average() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (VIPS_INIT(argv[0])) {
        vips_error_exit(nullptr);
    }
    int count = 1000;
    int runs = 3;
    int distinct = 1000;
    bool keep = false;
    bool link = true;
    bool embed = true;
    bool memory_only = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QStringLiteral("--keep")) {
            keep = true;
        } else if (arg == QStringLiteral("--embed-only")) {
            link = false;
        } else if (arg == QStringLiteral("--memory-only")) {
            link = false;
            memory_only = true;
        } else if (arg == QStringLiteral("--link-only")) {
            embed = false;
        } else if (arg == QStringLiteral("--runs") && i + 1 < args.size()) {
            runs = std::max(1, args[++i].toInt());
        } else if (arg == QStringLiteral("--distinct") && i + 1 < args.size()) {
            distinct = std::max(1, args[++i].toInt());
        } else if (arg.toInt() > 0) {
            count = arg.toInt();
        } else {
            std::fprintf(stderr,
                         "usage: photobook_bench [N] [--runs R] [--link-only] [--embed-only] "
                         "[--memory-only] [--distinct D] [--keep]\n");
            return 2;
        }
    }

    QTemporaryDir temp;
    temp.setAutoRemove(!keep);
    const QString site = temp.filePath(QStringLiteral("現場"));
    const QStringList photos = bench::place_camera_photos(site, count, FOLDERS, distinct);
    QStringList relative;
    qint64 bytes = 0;
    for (const QString& path : photos) {
        relative << QDir(site).relativeFilePath(path);
        bytes += QFileInfo(path).size();
    }
    const QString cli =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kanamiru-photobook"));
    const QString out = temp.filePath(QStringLiteral("Excel"));
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf(
        "%d camera photos of %d x %d in %d folders (%d distinct), %.1f MB each on "
        "average; %u cores, load average %.1f at the start\n",
        count, bench::PHOTO_WIDTH, bench::PHOTO_HEIGHT, std::min(FOLDERS, count),
        std::min(count, distinct), double(bytes) / count / 1e6, cores, load_average());
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    if (!QFileInfo(QStringLiteral("/usr/bin/time")).isExecutable()) {
        std::printf("no GNU time (package time): peaks below %.0f MB are this bench's own\n",
                    own_rss_mb());
    }
    std::fflush(stdout);
    run_process(QStringLiteral("vipsheader"), relative, site);

    const QString workbook = QDir(out).filePath(QStringLiteral("現場_写真帳.xlsx"));
    if (memory_only) {
        // At thousands of photos the references tell nothing new and take long; the peak
        // memory of the embed build is the figure that must not grow with the count.
        Series ours;
        for (int i = 0; i < runs; ++i) {
            ours.runs.push_back(run_process(cli,
                                            {QStringLiteral("--embed"), QStringLiteral("--out"),
                                             out, QStringLiteral("--fail-exit"), site},
                                            site));
        }
        std::printf("embed mode, pictures shrunk to 800 px, %d runs:\n", runs);
        row("kanamiru-photobook --embed", ours, count, true);
        memory_line(ours.peak_mb());
        embed = false;
    }
    if (link) {
        Series ours;
        Series theirs;
        compare(cli, {QStringLiteral("--out"), out, QStringLiteral("--fail-exit"), site},
                QStringLiteral("vipsheader"), relative, site, runs, ours, theirs);
        std::printf("link mode, median of %d runs each:\n", runs);
        row("kanamiru-photobook", ours, count, true);
        row("vipsheader (reference)", theirs, count, false);
        ratio_line("time", ours.median_secs(), theirs.median_secs(), LINK_GOAL, "s");
        std::printf("  workbook %.2f MB; load average %.1f\n",
                    double(QFileInfo(workbook).size()) / 1e6, load_average());
        std::fflush(stdout);
    }
    if (embed) {
        const QString thumbs = temp.filePath(QStringLiteral("thumbs"));
        QDir().mkpath(thumbs);
        Series ours;
        Series theirs;
        compare(cli,
                {QStringLiteral("--embed"), QStringLiteral("--out"), out,
                 QStringLiteral("--fail-exit"), site},
                QStringLiteral("vipsthumbnail"),
                QStringList{QStringLiteral("-s"), QStringLiteral("800"), QStringLiteral("-o"),
                            thumbs + QStringLiteral("/%s.jpg[Q=88,strip]")} +
                    relative,
                site, runs, ours, theirs);
        std::printf("embed mode, pictures shrunk to 800 px, median of %d runs each:\n", runs);
        row("kanamiru-photobook --embed", ours, count, true);
        row("vipsthumbnail -s 800 (sequential)", theirs, count, false);
        ratio_line("time (on idle cores)", ours.median_secs(), theirs.median_secs(), EMBED_GOAL,
                   "s");
        ratio_line("processor time", ours.median_secs(true), theirs.median_secs(true),
                   EMBED_CPU_GOAL, "s");
        memory_line(ours.peak_mb());
        // On a machine busy with other work the threads get no more processor time than
        // the one-thread reference: the processor time tells what idle cores would give.
        std::printf(
            "  %u cores give a time ratio of at least %.2f; workbook %.1f MB; load "
            "average %.1f\n",
            cores, ours.median_secs(true) / theirs.median_secs(true) / cores,
            double(QFileInfo(workbook).size()) / 1e6, load_average());
        std::fflush(stdout);

        // The PDF is drawn from the finished workbook in the same process, which times it
        // and tells the time on standard error when asked through the environment.
        Series with_pdf;
        std::vector<double> pdf_secs;
        std::vector<double> pdf_cpu_secs;
        qputenv(photobook_cli::PDF_TIME_VARIABLE, "1");
        for (int i = 0; i < runs; ++i) {
            with_pdf.runs.push_back(
                run_process(cli,
                            {QStringLiteral("--embed"), QStringLiteral("--pdf"),
                             QStringLiteral("--out"), out, QStringLiteral("--fail-exit"), site},
                            site, true));
            double secs = 0;
            double cpu = 0;
            if (std::sscanf(with_pdf.runs.back().err.constData(), "pdf: %lf s, %lf s cpu", &secs,
                            &cpu) == 2) {
                pdf_secs.push_back(secs);
                pdf_cpu_secs.push_back(cpu);
            }
        }
        qunsetenv(photobook_cli::PDF_TIME_VARIABLE);
        const QString pdf = QDir(out).filePath(QStringLiteral("現場_写真帳.pdf"));
        const double book_mb = double(QFileInfo(workbook).size()) / 1e6;
        const double pdf_mb = double(QFileInfo(pdf).size()) / 1e6;
        std::printf("embed mode with --pdf, median of %d runs:\n", runs);
        row("kanamiru-photobook --embed --pdf", with_pdf, count, true);
        if (pdf_secs.empty()) {
            std::printf("  the PDF's time was not told (standard error: %s)\n",
                        with_pdf.runs.back().err.trimmed().constData());
        } else {
            const double secs = median(pdf_secs);
            std::printf(
                "  %-22s %8.2f s (%.2f s cpu), %.2f of the build's %.2f s: goal under "
                "%.0f s: %s\n",
                "the PDF's time", secs, median(pdf_cpu_secs),
                secs / std::max(ours.median_secs(), 1e-9), ours.median_secs(), PDF_TIME_GOAL,
                verdict(secs < PDF_TIME_GOAL));
        }
        ratio_line("the PDF's size", pdf_mb, book_mb, PDF_SIZE_GOAL, "MB");
        std::printf("  load average %.1f\n", load_average());
    }
    std::printf("load average %.1f at the end\n", load_average());
    if (keep) {
        std::printf("kept in %s\n", temp.path().toUtf8().constData());
    }
    return 0;
}
