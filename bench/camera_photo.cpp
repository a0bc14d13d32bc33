#include <vips/vips8>

#include "camera_photo.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace bench {

namespace {

// Bumped whenever the photos change, so that an old cache is not taken for a new one.
const char* const CACHE_NAME = "kanamiru-bench-camera-photos-v1";
// Distinct pictures among the photos.
constexpr int SCENES = 64;

// A little-endian TIFF structure of a few directories, as cameras write EXIF.
class TiffWriter {
  public:
    struct Entry {
        uint16_t tag;
        uint16_t type;  // 2 ASCII, 3 SHORT, 4 LONG
        uint32_t count;
        QByteArray value;  // the value's bytes; a LONG offset is patched in later
    };

    static Entry ascii(uint16_t tag, const QByteArray& text) {
        QByteArray value = text;
        value.append('\0');
        return {tag, 2, uint32_t(value.size()), value};
    }
    static Entry shortv(uint16_t tag, uint16_t v) { return {tag, 3, 1, le(v, 2)}; }
    static Entry longv(uint16_t tag, uint32_t v) { return {tag, 4, 1, le(v, 4)}; }
    static QByteArray le(uint32_t v, int n) {
        QByteArray out;
        for (int i = 0; i < n; ++i) {
            out.append(char((v >> (8 * i)) & 0xFF));
        }
        return out;
    }

    // Lays the directory out at the end of out, its long values after it; returns its offset.
    static uint32_t put(QByteArray& out, const std::vector<Entry>& entries, uint32_t next) {
        const uint32_t at = uint32_t(out.size());
        uint32_t data = at + 2 + uint32_t(entries.size()) * 12 + 4;
        QByteArray tail;
        out += le(uint32_t(entries.size()), 2);
        for (const Entry& e : entries) {
            out += le(e.tag, 2) + le(e.type, 2) + le(e.count, 4);
            if (e.value.size() <= 4) {
                out += e.value + QByteArray(4 - e.value.size(), '\0');
            } else {
                out += le(data + uint32_t(tail.size()), 4);
                tail += e.value;
                if (tail.size() % 2) {
                    tail.append('\0');
                }
            }
        }
        out += le(next, 4);
        out += tail;
        return at;
    }
};

// The APP1 payload: IFD0 (make, model, orientation, date, Exif pointer), the Exif
// directory (original and digitized dates) and IFD1 with the thumbnail.
QByteArray exif_block(int orientation, const QDateTime& when, const QByteArray& thumbnail) {
    using W = TiffWriter;
    const QByteArray date = when.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
    // Offsets depend on sizes only, so the layout is computed once with placeholders and
    // then written for real.
    QByteArray tiff = QByteArray("II*\0", 4) + W::le(8, 4);
    const std::vector<W::Entry> ifd0_entries_base{
        W::ascii(0x010F, "BenchCam"), W::ascii(0x0110, "BC-4000"),
        W::shortv(0x0112, uint16_t(orientation)), W::ascii(0x0132, date)};
    auto ifd0_with = [&](uint32_t exif_at) {
        auto entries = ifd0_entries_base;
        entries.push_back(W::longv(0x8769, exif_at));
        return entries;
    };
    // IFD0 size: header 2 + 5 entries * 12 + next 4 + values out of line.
    QByteArray probe = tiff;
    W::put(probe, ifd0_with(0), 0);
    const uint32_t exif_at = uint32_t(probe.size());
    const std::vector<W::Entry> exif_entries{W::ascii(0x9003, date), W::ascii(0x9004, date)};
    W::put(probe, exif_entries, 0);
    const uint32_t ifd1_at = uint32_t(probe.size());
    auto ifd1_with = [&](uint32_t thumb_at) {
        return std::vector<W::Entry>{W::shortv(0x0103, 6), W::longv(0x0201, thumb_at),
                                     W::longv(0x0202, uint32_t(thumbnail.size()))};
    };
    W::put(probe, ifd1_with(0), 0);
    const uint32_t thumb_at = uint32_t(probe.size());

    W::put(tiff, ifd0_with(exif_at), ifd1_at);
    W::put(tiff, exif_entries, 0);
    W::put(tiff, ifd1_with(thumb_at), 0);
    tiff += thumbnail;
    return QByteArray("Exif\0\0", 6) + tiff;
}

QString cache_folder() {
    return QDir(QDir::tempPath()).filePath(QString::fromLatin1(CACHE_NAME));
}

QString cached_path(int index) {
    return QDir(cache_folder())
        .filePath(QStringLiteral("camera_%1.jpg").arg(index, 5, 10, QLatin1Char('0')));
}

// A scene's picture: its JPEG without metadata and its thumbnail.
struct Scene {
    QByteArray jpeg;
    QByteArray thumbnail;
};

Scene make_scene(int index) {
    using vips::VImage;
    // Gaussian noise costs far more than the rest of a photo: it is drawn once per channel
    // on a tile larger than any pattern JPEG could exploit, and each scene takes the tiles
    // from offsets of its own.
    constexpr int TILE = 1024;
    static const std::vector<VImage> tiles = [] {
        std::vector<VImage> out;
        for (int channel = 0; channel < 3; ++channel) {
            out.push_back(
                VImage::gaussnoise(TILE, TILE, VImage::option()->set("sigma", 9.0)).copy_memory());
        }
        return out;
    }();
    const auto noise = [&](int channel) {
        const int dx = (index * 317 + channel * 131) % TILE;
        const int dy = (index * 173 + channel * 409) % TILE;
        return tiles[channel]
            .replicate(PHOTO_WIDTH / TILE + 2, PHOTO_HEIGHT / TILE + 2)
            .crop(dx, dy, PHOTO_WIDTH, PHOTO_HEIGHT);
    };
    VImage xy = VImage::xyz(PHOTO_WIDTH, PHOTO_HEIGHT);
    VImage x = xy[0];
    VImage y = xy[1];
    VImage r = x * (200.0 / PHOTO_WIDTH) + noise(0) + 20 + index % 7 * 5;
    VImage g = y * (180.0 / PHOTO_HEIGHT) + noise(1) + 40;
    VImage b = (x + y) * (120.0 / (PHOTO_WIDTH + PHOTO_HEIGHT)) + noise(2) + 60 + index % 5 * 9;
    VImage rgb = r.bandjoin(g).bandjoin(b).cast(VIPS_FORMAT_UCHAR);
    rgb = rgb.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));

    Scene scene;
    void* buffer = nullptr;
    size_t size = 0;
    rgb.write_to_buffer(".jpg", &buffer, &size, VImage::option()->set("Q", 92)->set("strip", true));
    scene.jpeg = QByteArray(static_cast<const char*>(buffer), qsizetype(size));
    g_free(buffer);
    VImage thumb = rgb.resize(160.0 / PHOTO_WIDTH);
    thumb.write_to_buffer(".jpg", &buffer, &size,
                          VImage::option()->set("Q", 80)->set("strip", true));
    scene.thumbnail = QByteArray(static_cast<const char*>(buffer), qsizetype(size));
    g_free(buffer);
    return scene;
}

// The photo file: the scene with the EXIF of photo index right after the start marker,
// where cameras put it.
void write_photo(const QString& path, const Scene& scene, int index, bool on_side) {
    const QByteArray exif = exif_block(on_side ? 6 : 1, capture_date_of(index), scene.thumbnail);
    QByteArray app1("\xFF\xE1", 2);
    app1.append(char(((exif.size() + 2) >> 8) & 0xFF)).append(char((exif.size() + 2) & 0xFF));
    app1 += exif;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(scene.jpeg.left(2) + app1 + scene.jpeg.mid(2));
    }
}

// Runs work(i) for i in [0, n) on every core.
template <typename Work>
void on_every_core(int n, Work work) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
        threads.emplace_back([&] {
            for (int i = next++; i < n; i = next++) {
                work(i);
            }
            vips_thread_shutdown();
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

}  // namespace

QDateTime capture_date_of(int index) {
    return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)).addSecs(qint64(index) * 97);
}

void make_camera_photo(const QString& path, int index, bool on_side) {
    write_photo(path, make_scene(index), index, on_side);
}

QStringList cached_camera_photos(int count) {
    QDir().mkpath(cache_folder());
    QStringList paths;
    std::vector<int> missing;
    for (int i = 0; i < count; ++i) {
        paths << cached_path(i);
        if (!QFileInfo(paths.back()).isFile()) {
            missing.push_back(i);
        }
    }
    if (missing.empty()) {
        return paths;
    }
    std::printf("making %zu camera photos of %d x %d in %s ...\n", missing.size(), PHOTO_WIDTH,
                PHOTO_HEIGHT, cache_folder().toUtf8().constData());
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    // Encoding a scene costs seconds; each photo file is a scene with EXIF of its own (its
    // date, its orientation), so that the photos are distinct files, as a camera's are.
    const int scenes = std::min<int>(SCENES, int(missing.size()));
    std::vector<Scene> made(static_cast<std::size_t>(scenes));
    on_every_core(scenes, [&](int k) { made[std::size_t(k)] = make_scene(k); });
    on_every_core(int(missing.size()), [&](int k) {
        const int i = missing[std::size_t(k)];
        // Written under another name and renamed, so that a run stopped halfway leaves
        // no half photo in the cache.
        const QString part = paths[i] + QStringLiteral(".part");
        write_photo(part, made[std::size_t(i % scenes)], i, i % 4 == 3);
        QFile::rename(part, paths[i]);
    });
    std::printf("  made in %.1f s\n", double(clock.nsecsElapsed()) / 1e9);
    return paths;
}

QStringList place_camera_photos(const QString& root, int count, int folders, int distinct) {
    const QStringList pool = cached_camera_photos(std::min(count, distinct));
    folders = std::max(1, std::min(folders, count));
    QStringList placed;
    for (int i = 0; i < count; ++i) {
        const int folder = i * folders / count;
        const QString dir =
            QDir(root).filePath(QStringLiteral("%1_写真").arg(folder + 1, 2, 10, QLatin1Char('0')));
        if (i == 0 || (i - 1) * folders / count != folder) {
            QDir().mkpath(dir);
        }
        const QString path =
            QDir(dir).filePath(QStringLiteral("写真_%1.jpg").arg(i + 1, 5, 10, QLatin1Char('0')));
        const QString& source = pool[i % pool.size()];
        QFile::remove(path);
#ifndef _WIN32
        const bool linked =
            ::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) == 0;
#else
        const bool linked = false;
#endif
        if (!linked) {
            QFile::copy(source, path);
        }
        placed << path;
    }
    return placed;
}

}  // namespace bench
