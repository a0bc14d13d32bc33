#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryFile>
#include <vector>

#include "pdf/picture_loader.h"

namespace pdf {

// Puts JPEG pictures into a PDF byte for byte. Qt's PDF writer would decode every picture
// and encode it again at a fixed high quality, which makes a book of photos half as large
// again as the workbook they come from; instead each picture is drawn as a one-pixel
// stand-in, and the finished file is rewritten with the stand-ins' image objects replaced
// by the JPEGs. The JPEGs wait in a temporary file meanwhile, so memory stays flat.
class JpegObjects {
  public:
    JpegObjects();

    // The stand-in to draw where the picture goes. Drawing the same stand-in again refers
    // to the same image object, so a picture shown twice is stored once.
    QImage stand_in(const PdfPicture& picture);

    // Writes the PDF at qt_path, as Qt's writer left it, to out_path with the pictures in
    // place of the stand-ins. Throws Error when a file cannot be read or written or the
    // PDF is not as the writer makes it.
    void rewrite(const QString& qt_path, const QString& out_path);

  private:
    struct Item {
        qint64 offset = 0;
        qint64 size = 0;
        QSize pixels;
        bool gray = false;
    };
    QTemporaryFile spill_;
    std::vector<Item> items_;
};

}  // namespace pdf
