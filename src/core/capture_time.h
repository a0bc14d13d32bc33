#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace photobook_core {

// The date-time of the first of DateTimeOriginal, DateTimeDigitized and DateTime (IFD0
// merged under the Exif directory) that parses as a valid local date-time; nothing when
// the file has none or cannot be read as a picture.
std::optional<QDateTime> exif_capture_datetime(const QString& path);

// The EXIF capture date-time, else the file's modification time. Throws base::Error only when
// the modification time cannot be read either (the file is gone).
QDateTime capture_datetime(const QString& path);

}  // namespace photobook_core
