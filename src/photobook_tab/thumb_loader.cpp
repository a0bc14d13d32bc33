#include "photobook_tab/thumb_loader.h"

#include <QColor>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/file_kind.h"

namespace photobook_tab {

QImage load_thumbnail(const QString& path, const QSize& target) {
    if (!base::is_regular_file(path)) {
        return {};
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && size.height() > 0) {
        // The decoder reduces while decoding (JPEG's DCT scaling), which is most of the work.
        QSize scaled = size.scaled(target, Qt::KeepAspectRatio);
        scaled = scaled.expandedTo(QSize(1, 1));
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    // A turn by the EXIF orientation happens after the decode size was chosen.
    if (image.width() > target.width() || image.height() > target.height()) {
        image = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

QPixmap make_placeholder_pixmap() {
    QPixmap pixmap(THUMB_W, THUMB_H);
    pixmap.fill(QColor(PLACEHOLDER_BG));
    QPainter painter(&pixmap);
    painter.setPen(QColor(PLACEHOLDER_TEXT));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("読み込み中..."));
    return pixmap;
}

ThumbLoader::ThumbLoader(const QStringList& paths, int width, int height, QObject* parent)
    : QThread(parent), _paths(paths), _target(std::max(1, width), std::max(1, height)) {}

ThumbLoader::~ThumbLoader() {
    stop();
    wait();
}

int ThumbLoader::worker_count(int photos) {
    // One core is left to the window, and the count is bounded: each decoder holds its
    // buffers, and a few already outrun the disk of a laptop.
    const int cores = std::max(1, QThread::idealThreadCount());
    return std::clamp(std::min(cores - 1, MAX_WORKERS), 1, std::max(1, photos));
}

void ThumbLoader::run() {
    const int count = int(_paths.size());
    const int workers = worker_count(count);
    // Decoders run ahead of the photo next to be sent by at most this many photos, so that
    // one slow photo does not let finished images pile up.
    const int window = 2 * workers;
    // stop() only sets its flag: waits look at it again this often.
    constexpr auto stop_poll = std::chrono::milliseconds(20);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<QImage>> done(static_cast<std::size_t>(count));
    int next = 0;  // the next photo a decoder takes
    int sent = 0;  // the photos before this one were sent (or skipped)
    const auto decode = [&] {
        for (;;) {
            int i = 0;
            {
                std::unique_lock lock(mutex);
                while (!_stop.load() && next < count && next >= sent + window) {
                    changed.wait_for(lock, stop_poll);
                }
                if (_stop.load() || next >= count) {
                    return;
                }
                i = next++;
            }
            QImage image = load_thumbnail(_paths[i], _target);
            {
                const std::lock_guard lock(mutex);
                done[std::size_t(i)] = std::move(image);
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> decoders;
    for (int k = 0; k < workers; ++k) {
        decoders.emplace_back(decode);
    }
    // Sent from this thread and in the order given, whatever the number of decoders: the
    // photos asked for first (the folder in view) come first, and a receiver connected
    // directly is called from one thread, as before.
    for (int i = 0; i < count && !_stop.load(); ++i) {
        QImage image;
        {
            std::unique_lock lock(mutex);
            while (!_stop.load() && !done[std::size_t(i)].has_value()) {
                changed.wait_for(lock, stop_poll);
            }
            if (_stop.load()) {
                break;
            }
            image = std::move(*done[std::size_t(i)]);
            done[std::size_t(i)].reset();
            sent = i + 1;
        }
        changed.notify_all();
        if (!image.isNull() && !_stop.load()) {
            Q_EMIT loaded(_paths[i], image);
        }
    }
    // The loader's thread ends only after its decoders: waiting for it waits for them.
    changed.notify_all();
    for (std::thread& decoder : decoders) {
        decoder.join();
    }
}

}  // namespace photobook_tab
