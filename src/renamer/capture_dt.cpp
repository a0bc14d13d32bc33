/*
 * Finds a photo's date-time for sorting: the EXIF capture date when the engine reads one, else the
 * file's modification time with its microseconds, else LocalDateTime::max(), so a photo with no
 * readable time sorts last.
 */
#include "renamer/capture_dt.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "core/capture_time.h"
#include "renamer/file_times.h"
#ifdef _WIN32
#include "base/windows_api.h"
#endif

namespace renamer {

namespace fs = std::filesystem;

std::optional<LocalDateTime> modification_time(const QString& path) {
#ifdef _WIN32
    // MinGW's std::filesystem reads whole seconds only; Windows keeps 100 ns ticks since
    // 1601 (UTC).
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    if (!GetFileAttributesExW(native.c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    // The two 32-bit halves form one count of 100 ns ticks; dividing by 10 gives microseconds, and
    // subtracting the 1601-to-1970 span moves the count onto the Unix epoch.
    const qint64 ticks = (static_cast<qint64>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                         data.ftLastWriteTime.dwLowDateTime;
    const qint64 usecs = ticks / 10 - SECONDS_1601_TO_1970 * 1'000'000;
#else
    const fs::path native(QFile::encodeName(path).toStdString());
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(native, ec);
    if (ec) {
        return std::nullopt;
    }
    // file_clock's epoch is not the system clock's, so the time is converted to system time before
    // it is counted from the Unix epoch.
    const auto sys = std::chrono::file_clock::to_sys(written);
    const auto usecs =
        std::chrono::duration_cast<std::chrono::microseconds>(sys.time_since_epoch()).count();
#endif
    // Division truncates toward zero, so for times before 1970 the fraction comes out negative; it
    // is moved into 0..999999 by borrowing a second. Example: -1500000 µs gives secs -1 and frac
    // -500000, which become secs -2 and frac 500000.
    qint64 secs = usecs / 1'000'000;
    qint64 frac = usecs % 1'000'000;
    if (frac < 0) {
        frac += 1'000'000;
        --secs;
    }
    // Returning nothing for an invalid local time lets capture_datetime fall through to
    // LocalDateTime::max() rather than use a bad value.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime);
    if (!local.isValid()) {
        return std::nullopt;
    }
    return LocalDateTime::from_qdatetime(local, static_cast<int>(frac));
}

LocalDateTime capture_datetime(const QString& path) {
    if (const std::optional<QDateTime> exif = photobook_core::exif_capture_datetime(path)) {
        return LocalDateTime::from_qdatetime(*exif);
    }
    if (const std::optional<LocalDateTime> written = modification_time(path)) {
        return *written;
    }
    return LocalDateTime::max();
}

}  // namespace renamer
