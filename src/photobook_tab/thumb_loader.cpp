#include "photobook_tab/thumb_loader.h"

#include <QColor>
#include <QImageReader>
#include <QPainter>
#include <algorithm>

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

void ThumbLoader::run() {
    for (const QString& path : _paths) {
        if (_stop.load()) {
            return;
        }
        QImage image = load_thumbnail(path, _target);
        if (image.isNull()) {
            continue;
        }
        if (_stop.load()) {
            return;
        }
        Q_EMIT loaded(path, image);
    }
}

}  // namespace photobook_tab
