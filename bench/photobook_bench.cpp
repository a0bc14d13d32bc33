// Times photo book builds of camera-size photos against libvips' own thumbnailer.
//
//   photobook_bench [N] [--keep] [--embed-only]
//
// Makes N photos of 4000 x 3000 (default 24; every fourth one stored on its side with
// EXIF orientation 6; 1000 for a figure at a site's scale) in a temporary folder, then
// times a link-mode build, an embed-mode build (pictures shrunk to 800 px, on one thread
// per core and on one thread) and, as the reference for the picture work, vipsthumbnail
// shrinking the same photos to 800 px. Each build runs in a process of its own, so that
// the peak memory printed beside it (resident set, from getrusage) is its own.
// The PDF of the embed-mode workbook is timed the same way, in a process of its own, and
// its size set beside the workbook's.
// --keep leaves the folder in place and prints where it is. --embed-only times only the
// embed build on every core and its PDF: at 5,000 photos the other figures take most of an
// hour and tell nothing new, while the peak memory is the figure that must not grow.
#include <vips/vips8>

#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "camera_photo.h"
#include "core/build_types.h"
#include "core/photobook_build.h"
#include "pdf/pdf_export.h"

using namespace photobook_core;

namespace {

constexpr int WIDTH = bench::PHOTO_WIDTH;
constexpr int HEIGHT = bench::PHOTO_HEIGHT;

double seconds(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

struct Figure {
    double secs = 0;
    double peak_mb = 0;
};

// Peak resident memory of this process so far. On Linux getrusage keeps the peak of the
// process that started this one (it survives exec), so the kernel's own figure for this
// program's memory is read instead.
double peak_mb() {
#ifdef _WIN32
    return 0;
#else
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
            }
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
#endif
}

// One build in a process of its own (this program, called back with --child), so that the
// peak memory is the build's own.
Figure measured(const QString& mode, int threads, const QString& folder, const QString& out) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), mode, QString::number(threads), folder, out});
    child.waitForFinished(-1);
    const QStringList parts = QString::fromUtf8(child.readAllStandardOutput()).split(u' ');
    if (child.exitCode() != 0 || parts.size() != 2) {
        std::fprintf(stderr, "%s\n", child.readAllStandardError().constData());
        return {};
    }
    return {parts[0].toDouble(), parts[1].toDouble()};
}

int run_child(const QStringList& args) {
    if (args[0] == QStringLiteral("pdf")) {
        const double secs = seconds([&] { pdf::write_workbook_pdf(args[2], args[3]); });
        std::printf("%f %f", secs, peak_mb());
        return 0;
    }
    set_picture_threads(args[1].toInt());
    const SheetJob job = SheetJob::from_folder(args[2]);
    const double secs =
        seconds([&] { build_photobook({job}, args[3], std::nullopt, args[0], DEFAULT_MAX_PX); });
    std::printf("%f %f", secs, peak_mb());
    return 0;
}

void row(const char* what, const Figure& figure, int photos, const char* note = "") {
    std::printf("  %-34s %8.2f s %9.1f ms/photo %8.0f MB peak  %s\n", what, figure.secs,
                figure.secs * 1000.0 / photos, figure.peak_mb, note);
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    // The PDF needs fonts, which come with a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    QGuiApplication app(argc, argv);
    if (VIPS_INIT(argv[0])) {
        vips_error_exit(nullptr);
    }
    if (app.arguments().size() == 6 && app.arguments()[1] == QStringLiteral("--child")) {
        return run_child(app.arguments().mid(2));
    }
    int count = 24;
    bool keep = false;
    bool embed_only = false;
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg == QStringLiteral("--keep")) {
            keep = true;
        } else if (arg == QStringLiteral("--embed-only")) {
            embed_only = true;
        } else if (arg.toInt() > 0) {
            count = arg.toInt();
        } else {
            std::fprintf(stderr, "usage: photobook_bench [N] [--keep] [--embed-only]\n");
            return 2;
        }
    }

    QTemporaryDir temp;
    temp.setAutoRemove(!keep);
    const QString folder = temp.filePath(QStringLiteral("現場/01_写真"));
    QDir().mkpath(folder);

    std::printf("making %d photos of %d x %d ...\n", count, WIDTH, HEIGHT);
    QStringList photos;
    for (int i = 0; i < count; ++i) {
        photos << QDir(folder).filePath(
            QStringLiteral("写真_%1.jpg").arg(i + 1, 3, 10, QLatin1Char('0')));
    }
    // Made on every core: one at a time, a thousand camera photos take six minutes.
    const double made = seconds([&] {
        std::atomic<int> next{0};
        std::vector<std::thread> makers;
        for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
            makers.emplace_back([&] {
                for (int i = next++; i < count; i = next++) {
                    bench::make_camera_photo(photos[i], i, i % 4 == 3);
                }
                vips_thread_shutdown();
            });
        }
        for (auto& maker : makers) {
            maker.join();
        }
    });
    qint64 bytes = 0;
    for (const QString& path : photos) {
        bytes += QFileInfo(path).size();
    }
    std::printf("  %d photos, %.1f MB, made in %.1f s\n\n", count, bytes / 1e6, made);

    const QString out_dir = temp.filePath(QStringLiteral("Excel"));
    auto build = [&](const char* mode, const QString& name, int threads) {
        return measured(QString::fromUtf8(mode), threads, folder, QDir(out_dir).filePath(name));
    };
    const QString embed_book = QDir(out_dir).filePath(QStringLiteral("embed.xlsx"));
    const QString embed_pdf = QDir(out_dir).filePath(QStringLiteral("embed.pdf"));
    auto print_pdf = [&] {
        const Figure pdf = measured(QStringLiteral("pdf"), 1, embed_book, embed_pdf);
        row("PDF of the embed-mode workbook", pdf, count, "(one thread)");
        return pdf;
    };
    auto sizes = [&] {
        const double book = QFileInfo(embed_book).size() / 1e6;
        const double pdf = QFileInfo(embed_pdf).size() / 1e6;
        std::printf("  embed workbook %.1f MB, its PDF %.1f MB (%.2f x)\n", book, pdf,
                    book > 0 ? pdf / book : 0.0);
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const QByteArray threads_note = QStringLiteral("(%1 threads)").arg(cores).toUtf8();
    if (embed_only) {
        const Figure embed = build(IMAGE_MODE_EMBED, QStringLiteral("embed.xlsx"), 0);
        std::printf("%d photos of %d x %d, pictures shrunk to %d px:\n", count, WIDTH, HEIGHT,
                    DEFAULT_MAX_PX);
        row("embed-mode build", embed, count, threads_note.constData());
        print_pdf();
        std::printf("\n");
        sizes();
        if (keep) {
            std::printf("  kept in %s\n", temp.path().toUtf8().constData());
        }
        return 0;
    }
    const Figure link = build(IMAGE_MODE_LINK, QStringLiteral("link.xlsx"), 0);
    const Figure embed = build(IMAGE_MODE_EMBED, QStringLiteral("embed.xlsx"), 0);
    const Figure embed_one = build(IMAGE_MODE_EMBED, QStringLiteral("embed1.xlsx"), 1);

    const QString thumbs = temp.filePath(QStringLiteral("thumbs"));
    QDir().mkpath(thumbs);
    QProcess vipsthumbnail;
    const Figure reference{
        seconds([&] {
            vipsthumbnail.start(
                QStringLiteral("vipsthumbnail"),
                QStringList{QStringLiteral("-s"), QStringLiteral("800"), QStringLiteral("-o"),
                            thumbs + QStringLiteral("/%s.jpg[Q=88,strip]")} +
                    photos);
            vipsthumbnail.waitForFinished(-1);
        }),
        0};
    const bool reference_ok =
        vipsthumbnail.exitStatus() == QProcess::NormalExit && vipsthumbnail.exitCode() == 0;

    std::printf("%d photos of %d x %d, pictures shrunk to %d px:\n", count, WIDTH, HEIGHT,
                DEFAULT_MAX_PX);
    row("link-mode build", link, count);
    row("embed-mode build", embed, count, threads_note.constData());
    row("embed-mode build, one thread", embed_one, count);
    print_pdf();
    row("vipsthumbnail -s 800 (reference)", reference, count,
        reference_ok ? "(one process, sequential)" : "(vipsthumbnail failed)");
    std::printf("\n  workbooks: link %.1f MB, embed %.1f MB\n",
                QFileInfo(QDir(out_dir).filePath(QStringLiteral("link.xlsx"))).size() / 1e6,
                QFileInfo(QDir(out_dir).filePath(QStringLiteral("embed.xlsx"))).size() / 1e6);
    sizes();
    if (keep) {
        std::printf("  kept in %s\n", temp.path().toUtf8().constData());
    }
    return 0;
}
