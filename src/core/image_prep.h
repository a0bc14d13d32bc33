#pragma once

#include <QByteArray>
#include <QString>
#include <utility>

namespace photobook_core {

inline constexpr int EMBED_JPEG_QUALITY = 88;
// The most pixels a photo may declare to be embedded: room for 100-megapixel cameras,
// and a bound on what decoding one picture may cost.
inline constexpr long long MAX_PICTURE_PIXELS = 120'000'000;

// Whether the EXIF orientation asks for a quarter turn (5 to 8); false on any failure.
bool is_rotated_by_exif(const QString& path);
// (width, height) from the header; as displayed when apply_exif. Throws base::Error when the
// file is missing or not a picture.
std::pair<int, int> image_size(const QString& path, bool apply_exif);

// The bytes stored in the workbook for an embedded picture.
struct PreparedPicture {
    QByteArray data;
    QString extension;  // "jpeg" or "png"
};

// Upright, RGB, at most max_px on the long side (0: no shrinking), JPEG quality 88 without
// metadata; an upright photo that needs no shrinking is returned byte for byte. Throws
// base::Error when the photo cannot be read. Safe to call from several threads at once.
PreparedPicture prepare_picture(const QString& path, int max_px);

}  // namespace photobook_core
