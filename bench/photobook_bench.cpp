// Times photo book builds of camera-size photos against libvips' own thumbnailer.
//
//   photobook_bench [N] [--keep]
//
// Makes N photos of 4000 x 3000 (default 24; every fourth one stored on its side with
// EXIF orientation 6) in a temporary folder, then times a link-mode build, an embed-mode
// build (pictures shrunk to 800 px, on one thread per core and on one thread) and, as the
// reference for the picture work, vipsthumbnail shrinking the same photos to 800 px.
// --keep leaves the folder in place and prints where it is.
#include <vips/vips8>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <thread>

#include "camera_photo.h"
#include "core/build_types.h"
#include "core/photobook_build.h"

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

void row(const char* what, double secs, int photos, const char* note = "") {
    std::printf("  %-34s %8.2f s %9.1f ms/photo  %s\n", what, secs, secs * 1000.0 / photos, note);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (VIPS_INIT(argv[0])) {
        vips_error_exit(nullptr);
    }
    int count = 24;
    bool keep = false;
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg == QStringLiteral("--keep")) {
            keep = true;
        } else if (arg.toInt() > 0) {
            count = arg.toInt();
        } else {
            std::fprintf(stderr, "usage: photobook_bench [N] [--keep]\n");
            return 2;
        }
    }

    QTemporaryDir temp;
    temp.setAutoRemove(!keep);
    const QString folder = temp.filePath(QStringLiteral("現場/01_写真"));
    QDir().mkpath(folder);

    std::printf("making %d photos of %d x %d ...\n", count, WIDTH, HEIGHT);
    QStringList photos;
    qint64 bytes = 0;
    const double made = seconds([&] {
        for (int i = 0; i < count; ++i) {
            const QString path = QDir(folder).filePath(
                QStringLiteral("写真_%1.jpg").arg(i + 1, 3, 10, QLatin1Char('0')));
            bench::make_camera_photo(path, i, i % 4 == 3);
            photos << path;
            bytes += QFileInfo(path).size();
        }
    });
    std::printf("  %d photos, %.1f MB, made in %.1f s\n\n", count, bytes / 1e6, made);

    const SheetJob job = SheetJob::from_folder(folder);
    const QString out_dir = temp.filePath(QStringLiteral("Excel"));
    auto build = [&](const char* mode, const QString& name, int threads) {
        set_picture_threads(threads);
        return seconds([&] {
            build_photobook({job}, QDir(out_dir).filePath(name), std::nullopt,
                            QString::fromUtf8(mode), DEFAULT_MAX_PX);
        });
    };
    const double link = build(IMAGE_MODE_LINK, QStringLiteral("link.xlsx"), 0);
    const double embed = build(IMAGE_MODE_EMBED, QStringLiteral("embed.xlsx"), 0);
    const double embed_one = build(IMAGE_MODE_EMBED, QStringLiteral("embed1.xlsx"), 1);
    set_picture_threads(0);

    const QString thumbs = temp.filePath(QStringLiteral("thumbs"));
    QDir().mkpath(thumbs);
    QProcess vipsthumbnail;
    const double reference = seconds([&] {
        vipsthumbnail.start(
            QStringLiteral("vipsthumbnail"),
            QStringList{QStringLiteral("-s"), QStringLiteral("800"), QStringLiteral("-o"),
                        thumbs + QStringLiteral("/%s.jpg[Q=88,strip]")} +
                photos);
        vipsthumbnail.waitForFinished(-1);
    });
    const bool reference_ok =
        vipsthumbnail.exitStatus() == QProcess::NormalExit && vipsthumbnail.exitCode() == 0;

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const QByteArray threads_note = QStringLiteral("(%1 threads)").arg(cores).toUtf8();
    std::printf("%d photos of %d x %d, pictures shrunk to %d px:\n", count, WIDTH, HEIGHT,
                DEFAULT_MAX_PX);
    row("link-mode build", link, count);
    row("embed-mode build", embed, count, threads_note.constData());
    row("embed-mode build, one thread", embed_one, count);
    row("vipsthumbnail -s 800 (reference)", reference, count,
        reference_ok ? "(one process, sequential)" : "(vipsthumbnail failed)");
    std::printf("\n  workbooks: link %.1f MB, embed %.1f MB\n",
                QFileInfo(QDir(out_dir).filePath(QStringLiteral("link.xlsx"))).size() / 1e6,
                QFileInfo(QDir(out_dir).filePath(QStringLiteral("embed.xlsx"))).size() / 1e6);
    if (keep) {
        std::printf("  kept in %s\n", temp.path().toUtf8().constData());
    }
    return 0;
}
