#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace pdf {

// Printed pictures get at most this many pixels per inch: enough for any office printer,
// and what keeps a book of camera photos small.
inline constexpr double PICTURE_DPI = 300.0;

// A picture's pixel size as it shows upright (EXIF orientation applied), and whether
// turning it upright swaps width and height.
struct PictureHeader {
    QSize upright;
    bool transposed = false;
};

// Headers and pixels of the picture in data (an embedded picture) or, when data is
// empty, of the file at path. Throws Error when it cannot be read.
PictureHeader read_picture_header(const QByteArray& data, const QString& path);
// The picture upright, as RGB, shrunk to fit within box pixels (never enlarged).
QImage load_picture(const QByteArray& data, const QString& path, QSize box);

}  // namespace pdf
