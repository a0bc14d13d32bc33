#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

namespace pdf {

// Printed pictures get at most about this many pixels per inch: enough for any office
// printer, and what keeps a book of camera photos small.
inline constexpr double PICTURE_DPI = 300.0;
// The quality of pictures shrunk for the PDF, that of the pictures embedded in workbooks.
inline constexpr int PDF_JPEG_QUALITY = 88;

// A picture's pixel size as it shows upright (EXIF orientation applied), and whether
// turning it upright swaps width and height.
struct PictureHeader {
    QSize upright;
    bool transposed = false;
};

// A picture as the PDF stores it: a JPEG of the pixels, upright.
struct PdfPicture {
    QByteArray jpeg;
    QSize pixels;
    bool gray = false;
};

// The picture in data (an embedded picture) or, when data is empty, the file at path.
// Throws Error when it cannot be read.
PictureHeader read_picture_header(const QByteArray& data, const QString& path);
// The picture upright with at most the pixels of box (never enlarged). An upright JPEG
// that needs no shrinking is taken byte for byte, any other picture is converted to RGB
// (transparency on white paper) and stored as a new JPEG.
PdfPicture prepare_pdf_picture(const QByteArray& data, const QString& path, QSize box);

}  // namespace pdf
