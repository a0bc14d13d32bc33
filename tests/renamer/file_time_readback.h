#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <optional>

#include "base/windows_api.h"
#include "renamer/local_datetime.h"
#include "support/linux_tools.h"
#ifndef _WIN32
#include <sys/stat.h>
#endif

// A photo's file times read back as the system keeps them, in Windows' FILETIME ticks
// (100 ns since 1601-01-01 UTC): on Windows with GetFileTime, the call Explorer's columns
// come from, elsewhere with stat().
namespace test_support {

struct FileTimesRead {
    bool ok = false;
    // Only Windows keeps a creation time that a program can set (wine does not).
    std::optional<std::uint64_t> created;
    std::uint64_t written = 0;
};

inline constexpr std::uint64_t TICKS_1601_TO_1970 = 116444736000000000ULL;

inline FileTimesRead read_file_times(const QString& path) {
    FileTimesRead read;
#ifdef _WIN32
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    HANDLE handle = CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return read;
    }
    FILETIME created{};
    FILETIME written{};
    read.ok = GetFileTime(handle, &created, nullptr, &written) != 0;
    CloseHandle(handle);
    const auto ticks = [](const FILETIME& ft) {
        return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    };
    // wine keeps no creation time of its own on a Linux file system: it reports one made
    // from the file's other times, whatever was set. Only Windows itself can show it.
    if (!running_under_wine()) {
        read.created = ticks(created);
    }
    read.written = ticks(written);
#else
    struct stat st {};
    read.ok = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    read.written = TICKS_1601_TO_1970 +
                   static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 10000000ULL +
                   static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100;
#endif
    return read;
}

// The ticks a local date-time stands for, worked out through Qt's own zone handling
// rather than the code under test.
inline std::uint64_t expected_ticks(const renamer::LocalDateTime& dt) {
    const QDateTime local(dt.date, QTime(0, 0).addSecs(static_cast<int>(dt.usecs / 1000000)),
                          Qt::LocalTime);
    return TICKS_1601_TO_1970 + static_cast<std::uint64_t>(local.toSecsSinceEpoch()) * 10000000ULL +
           static_cast<std::uint64_t>(dt.usecs % 1000000) * 10ULL;
}

}  // namespace test_support
