#pragma once

#include <QString>

#include "renamer/local_datetime.h"

namespace renamer {

// The rename tab's capture date-time: the engine's EXIF reading (to the second), else
// the file's modification time with its microseconds, else LocalDateTime::max() so that
// an unreadable photo sorts last and is never an error.
LocalDateTime capture_time_or_latest(const QString& path);

// The file's modification time to the microsecond; nothing when it cannot be read.
std::optional<LocalDateTime> modification_time(const QString& path);

}  // namespace renamer
