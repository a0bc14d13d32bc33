/*
 * Converts a local date-time to the two clocks file systems use and sets file times from it.
 * epoch_usecs resolves the local wall time to Unix microseconds through QDateTime's local time
 * zone. filetime_ticks shifts that to the 1601 epoch in 100-nanosecond units. set_file_times
 * writes the result with SetFileTime or utimensat, leaving the access time unchanged.
 */
#include "renamer/file_times.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "base/error.h"

#include "base/windows_api.h"
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#endif

namespace renamer {

namespace {

base::Error time_error(const QString& why) {
    return base::Error(QStringLiteral("ファイルの日時を設定できません: ") + why);
}

}  // namespace

std::int64_t epoch_usecs(const LocalDateTime& dt) {
    // dt.usecs is read as microseconds since midnight. For example, 45,296,500,000 gives 45,296
    // seconds, which is 12:34:56.
    const qint64 secs_of_day = dt.usecs / 1'000'000;
    const QTime time(static_cast<int>(secs_of_day / 3600), static_cast<int>(secs_of_day / 60 % 60),
                     static_cast<int>(secs_of_day % 60));
    const QDateTime local(dt.date, time, Qt::LocalTime);
    // The QTime above holds whole seconds only, so the sub-second part from dt.microsecond() is
    // added back after the zone conversion.
    return local.toSecsSinceEpoch() * 1'000'000 + dt.microsecond();
}

std::uint64_t filetime_ticks(const LocalDateTime& dt) {
    const std::int64_t usecs = epoch_usecs(dt) + SECONDS_1601_TO_1970 * 1'000'000;
    // Times before 1601 clamp to 0 instead of wrapping the unsigned value. For example, the Unix
    // epoch is 11,644,473,600 s after 1601, giving 116,444,736,000,000,000 ticks.
    return usecs < 0 ? 0 : static_cast<std::uint64_t>(usecs) * 10u;
}

#ifdef _WIN32

void set_file_times(const QString& path, const LocalDateTime& dt, bool creation, bool modified) {
    if (!dt.isValid()) {
        throw time_error(QStringLiteral("日時が不正です"));
    }
    const std::uint64_t ticks = filetime_ticks(dt);
    FILETIME ft;
    // FILETIME holds the 64-bit count as low and high 32-bit halves.
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    HANDLE handle = CreateFileW(native.c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        throw time_error(qt_error_string(static_cast<int>(GetLastError())));
    }
    // A null pointer leaves that time as it is, so creation and modified choose which times
    // change; last-access is always null.
    const BOOL ok =
        SetFileTime(handle, creation ? &ft : nullptr, nullptr, modified ? &ft : nullptr);
    // The error code is read before CloseHandle, which could overwrite it.
    const DWORD error = ok ? 0 : GetLastError();
    CloseHandle(handle);
    if (!ok) {
        throw time_error(qt_error_string(static_cast<int>(error)));
    }
}

#else

void set_file_times(const QString& path, const LocalDateTime& dt, bool /*creation*/,
                    bool modified) {
    if (!dt.isValid()) {
        throw time_error(QStringLiteral("日時が不正です"));
    }
    if (!modified) {
        return;  // no settable creation time on this system
    }
    const std::int64_t usecs = epoch_usecs(dt);
    // This is floor division for negative counts. For -1,500,000 us, C++ gives secs -1 and rest
    // -500,000, which is corrected to secs -2 and rest 500,000, since tv_nsec must not be
    // negative.
    std::int64_t secs = usecs / 1'000'000;
    std::int64_t rest = usecs % 1'000'000;
    if (rest < 0) {
        rest += 1'000'000;
        --secs;
    }
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // last access stays as it is
    times[1].tv_sec = static_cast<time_t>(secs);
    times[1].tv_nsec = static_cast<long>(rest * 1000);
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0) {
        throw time_error(qt_error_string(errno));
    }
}

#endif

}  // namespace renamer
