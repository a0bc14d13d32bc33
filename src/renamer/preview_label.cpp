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
    full = image;
    _rescale();
}

void PreviewLabel::clear_image() {
    show_text(QStringLiteral("画像がありません"));
}

void PreviewLabel::show_text(const QString& text) {
    full = QImage();
    setPixmap(QPixmap());
    setText(text);
}

QImage PreviewLabel::read_for_display(const QString& path) const {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize shown = size();
    QSize source = reader.size();
    if (source.isValid() && shown.width() > 0 && shown.height() > 0) {
        // The stored size is before the EXIF turn; a quarter turn swaps the sides.
        const QImageIOHandler::Transformations t = reader.transformation();
        if (t & QImageIOHandler::TransformationRotate90) {
            source.transpose();
        }
        if (source.width() > shown.width() || source.height() > shown.height()) {
            // Decode a little larger than shown so that the smooth scaling to the label
            // still has pixels to average; the result looks as the full decode does.
            QSize target = source.scaled(shown * 2, Qt::KeepAspectRatio);
            if (target.width() < source.width()) {
                if (t & QImageIOHandler::TransformationRotate90) {
                    target.transpose();
                }
                reader.setScaledSize(target);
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
