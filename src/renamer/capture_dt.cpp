#include "renamer/capture_dt.h"

#include <QFile>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "core/capture_time.h"

namespace renamer {

namespace fs = std::filesystem;

std::optional<LocalDateTime> modification_time(const QString& path) {
#ifdef Q_OS_WIN
    const fs::path native(path.toStdWString());
#else
    const fs::path native(QFile::encodeName(path).toStdString());
#endif
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(native, ec);
    if (ec) {
        return std::nullopt;
    }
    const auto sys = std::chrono::file_clock::to_sys(written);
    const auto usecs =
        std::chrono::duration_cast<std::chrono::microseconds>(sys.time_since_epoch()).count();
    qint64 secs = usecs / 1'000'000;
    qint64 frac = usecs % 1'000'000;
    if (frac < 0) {
        frac += 1'000'000;
        --secs;
    }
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
