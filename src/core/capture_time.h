#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "core/photo_header.h"

namespace photobook_core {

// The date-time of the first of DateTimeOriginal, DateTimeDigitized and DateTime (IFD0
// merged under the Exif directory) that parses as a valid local date-time; nothing when
// the file has none or cannot be read as a picture.
std::optional<QDateTime> exif_capture_datetime(const QString& path);
// The same from a header read before (read_photo_header of path).
std::optional<QDateTime> exif_capture_datetime(const QString& path, const PhotoHeader& header);

// The EXIF capture date-time, else the file's modification time. Throws base::Error only when
// the modification time cannot be read either (the file is gone).
QDateTime capture_datetime(const QString& path);
QDateTime capture_datetime(const QString& path, const PhotoHeader& header);

}  // namespace photobook_core
