#pragma once

#include <QString>
#include <cstdint>

#include "renamer/local_datetime.h"

namespace renamer {

// Microseconds since 1970-01-01 00:00:00 UTC of the local date-time dt (the time-zone
// rules of that date apply).
std::int64_t epoch_usecs(const LocalDateTime& dt);

// Seconds from the start of Windows' FILETIME count (1601-01-01 UTC) to the Unix epoch.
inline constexpr std::int64_t SECONDS_1601_TO_1970 = 11644473600LL;

// dt as a Windows FILETIME value: 100-nanosecond units since 1601-01-01 00:00:00 UTC.
std::uint64_t filetime_ticks(const LocalDateTime& dt);

// Sets the photo's creation and/or last-write time to dt; the last-access time stays.
// On Windows both can be set. Elsewhere the system has no settable creation time, so only
// the modification time is set (creation alone does nothing there). Throws
// base::Error with the system's error text.
void set_file_times(const QString& path, const LocalDateTime& dt, bool creation = true,
                    bool modified = true);

}  // namespace renamer
