#include "renamer/preview_label.h"

#include <QImageReader>
#include <QResizeEvent>
#include <QWheelEvent>

namespace renamer {

PreviewLabel::PreviewLabel(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setMinimumSize(420, 320);
    setStyleSheet(QStringLiteral("background:#222; color:#ccc;"));
    setText(QStringLiteral("フォルダを開いてください"));
}

void PreviewLabel::set_image(const QImage& image) {
    source.clear();
    full = image;
    _rescale();
}

void PreviewLabel::clear_image() {
    show_text(QStringLiteral("画像がありません"));
}

bool PreviewLabel::show_file(const QString& path) {
    bool reduced = false;
    const QImage image = read_for_display(path, &reduced);
    if (image.isNull()) {
        clear_image();
        return false;
    }
    set_image(image);
    if (reduced) {
        source = path;
    }
    return true;
}

void PreviewLabel::show_text(const QString& text) {
    source.clear();
    full = QImage();
    setPixmap(QPixmap());
    setText(text);
}

QImage PreviewLabel::read_for_display(const QString& path, bool* reduced) const {
    if (reduced) {
        *reduced = false;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize shown = size();
    QSize stored = reader.size();
    if (stored.isValid() && shown.width() > 0 && shown.height() > 0) {
        // The stored size is before the EXIF turn; a quarter turn swaps the sides.
        const QImageIOHandler::Transformations t = reader.transformation();
        if (t & QImageIOHandler::TransformationRotate90) {
            stored.transpose();
        }
        if (stored.width() > shown.width() || stored.height() > shown.height()) {
            // Decode a little larger than shown so that the smooth scaling to the label
            // still has pixels to average; the result looks as the full decode does.
            QSize target = stored.scaled(shown * 2, Qt::KeepAspectRatio);
            if (target.width() < stored.width()) {
                if (t & QImageIOHandler::TransformationRotate90) {
                    target.transpose();
                }
                reader.setScaledSize(target);
                if (reduced) {
                    *reduced = true;
                }
            }
        }
    }
    return reader.read();
}

void PreviewLabel::_rescale() {
    if (full.isNull()) {
        return;
    }
    setPixmap(
        QPixmap::fromImage(full.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void PreviewLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // The picture was read for a smaller label: read it again rather than enlarge it.
    if (!source.isEmpty() && !full.isNull() && full.width() < width() && full.height() < height()) {
        const QString path = source;
        if (show_file(path)) {
            return;
        }
    }
    _rescale();
}

void PreviewLabel::wheelEvent(QWheelEvent* event) {
    const int dy = event->angleDelta().y();
    if (dy != 0) {
        Q_EMIT stepped(dy < 0 ? 1 : -1);
    }
    event->accept();
}

}  // namespace renamer
