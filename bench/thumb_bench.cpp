// Times the photobook tab's thumbnail loader against libvips' own thumbnailer.
//
//   thumb_bench [N] [--keep]
//
// Makes N photos of 4000 x 3000 (default 500; every fourth one stored on its side with EXIF
// orientation 6) in a temporary folder, then decodes all of them to 160 x 120 with
// ThumbLoader (its decoding threads: the cores but one, at most eight), and runs vipsthumbnail
// --size 160x120 over the same files in one process. Both run twice, alternating, and the faster
// run of each counts, so that neither gains from the other's warming of the file cache. --keep
// leaves the folder.
#include <vips/vips8>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "camera_photo.h"
#include "photobook_tab/thumb_loader.h"

namespace {

// Distinct scenes; the rest of the photos are copies of them (decoding costs the same).
constexpr int DISTINCT = 40;

double seconds(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

void row(const char* what, double secs, int photos, const char* note = "") {
    std::printf("  %-38s %8.2f s %8.1f ms/photo  %s\n", what, secs, secs * 1000.0 / photos, note);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (VIPS_INIT(argv[0])) {
        vips_error_exit(nullptr);
    }
    int count = 500;
    bool keep = false;
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg == QStringLiteral("--keep")) {
            keep = true;
        } else if (arg.toInt() > 0) {
            count = arg.toInt();
        } else {
            std::fprintf(stderr, "usage: thumb_bench [N] [--keep]\n");
            return 2;
        }
    }

    QTemporaryDir temp;
    temp.setAutoRemove(!keep);
    const QString folder = temp.filePath(QStringLiteral("写真"));
    QDir().mkpath(folder);
    QStringList photos;
    for (int i = 0; i < count; ++i) {
        photos << QDir(folder).filePath(
            QStringLiteral("写真_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')));
    }

    std::printf("making %d photos of %d x %d ...\n", count, bench::PHOTO_WIDTH,
                bench::PHOTO_HEIGHT);
    const int distinct = std::min(count, DISTINCT);
    const double made = seconds([&] {
        const unsigned workers = std::max(2u, std::thread::hardware_concurrency() / 2);
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (unsigned w = 0; w < workers; ++w) {
            pool.emplace_back([&] {
                for (int i = next++; i < distinct; i = next++) {
                    bench::make_camera_photo(photos[i], i, i % 4 == 3);
                }
            });
        }
        for (auto& t : pool) {
            t.join();
        }
        // DISTINCT is a multiple of 4, so a copy keeps the orientation of its index.
        for (int i = distinct; i < count; ++i) {
            QFile::copy(photos[i % distinct], photos[i]);
        }
    });
    qint64 bytes = 0;
    for (const QString& path : photos) {
        bytes += QFileInfo(path).size();
    }
    std::printf("  %d photos (%d distinct), %.1f MB, made in %.1f s\n\n", count, distinct,
                bytes / 1e6, made);

    const QString thumbs = temp.filePath(QStringLiteral("thumbs"));
    QDir().mkpath(thumbs);
    bool reference_ok = true;
    auto run_reference = [&] {
        QProcess vipsthumbnail;
        const double secs = seconds([&] {
            vipsthumbnail.start(
                QStringLiteral("vipsthumbnail"),
                QStringList{QStringLiteral("--size"), QStringLiteral("160x120"),
                            QStringLiteral("-o"), thumbs + QStringLiteral("/%s.jpg")} +
                    photos);
            vipsthumbnail.waitForFinished(-1);
        });
        reference_ok = reference_ok && vipsthumbnail.exitStatus() == QProcess::NormalExit &&
                       vipsthumbnail.exitCode() == 0;
        return secs;
    };
    int loaded = 0;
    int portrait = 0;
    auto run_loader = [&] {
        std::atomic<int> n{0};
        std::atomic<int> upright{0};
        photobook_tab::ThumbLoader loader(photos);
        QObject::connect(
            &loader, &photobook_tab::ThumbLoader::loaded, &loader,
            [&](const QString&, const QImage& image) {
                ++n;
                upright += image.height() > image.width();
            },
            Qt::DirectConnection);
        const double secs = seconds([&] {
            loader.start();
            loader.wait();
        });
        loaded = n;
        portrait = upright;
        return secs;
    };

    double reference = 1e9;
    double ours = 1e9;
    for (int round = 0; round < 2; ++round) {
        reference = std::min(reference, run_reference());
        ours = std::min(ours, run_loader());
    }

    std::printf("%d photos of %d x %d to thumbnails within 160 x 120 (best of 2 runs):\n", count,
                bench::PHOTO_WIDTH, bench::PHOTO_HEIGHT);
    const QByteArray loader_note =
        QStringLiteral("(%3 decoding threads; %1 sent, %2 upright portraits)")
            .arg(loaded)
            .arg(portrait)
            .arg(photobook_tab::ThumbLoader::worker_count(count))
            .toUtf8();
    row("ThumbLoader", ours, count, loader_note.constData());
    row("vipsthumbnail --size 160x120", reference, count,
        reference_ok ? "(one process over all files)" : "(vipsthumbnail failed)");
    std::printf(
        "\n  ThumbLoader %.2f s against vipsthumbnail %.2f s: ratio %.2f (aim: at most 0.70)\n",
        ours, reference, ours / reference);
    if (keep) {
        std::printf("  kept in %s\n", temp.path().toUtf8().constData());
    }
    return 0;
}
