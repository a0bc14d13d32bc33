#include "renamer/preview_read.h"

#include <QImageReader>

namespace renamer {

PreviewPicture read_preview_picture(const QString& path, QSize shown) {
    PreviewPicture out;
    QImageReader reader(path);
    reader.setAutoTransform(true);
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
                out.reduced = true;
            }
        }
    }
    out.image = reader.read();
    if (out.image.isNull()) {
        out.reduced = false;
    }
    return out;
}

}  // namespace renamer
