#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>

#include "base/error.h"
#ifdef _WIN32
#include "base/windows_api.h"
#endif
#include "renamer/file_times.h"
#include "support/photo_fixtures.h"

using namespace renamer;

namespace {

// Local time is the zone of the dates; the tests pin it.
class ZoneGuard {
  public:
    explicit ZoneGuard(const char* zone)
        : old(qgetenv("TZ")), had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneGuard() {
        if (had) {
            qputenv("TZ", old);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

  private:
    QByteArray old;
    bool had;
};

struct timespec mtime_of(const QString& path) {
#ifdef _WIN32
    // Windows keeps 100-nanosecond ticks since 1601 (UTC); stat() gives whole seconds.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(reinterpret_cast<const wchar_t*>(path.utf16()), GetFileExInfoStandard,
                         &data);
    constexpr unsigned long long TICKS_1601_TO_1970 = 116444736000000000ULL;
    const unsigned long long ticks =
        ((static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
         data.ftLastWriteTime.dwLowDateTime) -
        TICKS_1601_TO_1970;
    struct timespec t {};
    t.tv_sec = static_cast<time_t>(ticks / 10000000ULL);
    t.tv_nsec = static_cast<long>(ticks % 10000000ULL) * 100;
    return t;
#else
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
#endif
}

}  // namespace

TEST(FileTimes, FiletimeCountsFrom1601InTheLocalZone) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows takes the zone from its own setting, not from TZ";
#endif
    ZoneGuard tokyo("Asia/Tokyo");
    EXPECT_EQ(filetime_ticks(LocalDateTime::make(QDate(2024, 1, 1), 0, 0, 0)),
              133485084000000000ULL);
    // Microseconds become tenths of them.
    EXPECT_EQ(filetime_ticks(LocalDateTime::make(QDate(2024, 1, 1), 0, 0, 0, 250001)),
              133485084000000000ULL + 2500010ULL);
}

TEST(FileTimes, ModificationTimeFollowsToTheMicrosecond) {
    ZoneGuard zone("Europe/Berlin");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("写真.jpg"));
    test_support::write_bytes(path, "x");
    // A summer date: the zone's daylight rule of that date applies.
    const LocalDateTime dt = LocalDateTime::make(QDate(2023, 7, 15), 14, 30, 5, 654321);
    set_file_times(path, dt);
    const struct timespec t = mtime_of(path);
#ifdef _WIN32
    // Windows takes the zone from its own setting, not from TZ.
    const QDateTime expected(QDate(2023, 7, 15), QTime(14, 30, 5), Qt::LocalTime);
#else
    const QDateTime expected(QDate(2023, 7, 15), QTime(12, 30, 5), Qt::UTC);
#endif
    EXPECT_EQ(static_cast<qint64>(t.tv_sec), expected.toSecsSinceEpoch());
    EXPECT_EQ(t.tv_nsec, 654321000L);

    // Creation alone cannot be set here and leaves the modification time alone.
    set_file_times(path, LocalDateTime::make(QDate(2001, 1, 1), 0, 0, 0), true, false);
    EXPECT_EQ(mtime_of(path).tv_sec, t.tv_sec);
}

TEST(FileTimes, MissingFileFails) {
    QTemporaryDir dir;
    EXPECT_THROW(set_file_times(dir.filePath(QStringLiteral("none.jpg")),
                                LocalDateTime::make(QDate(2024, 1, 1), 0, 0, 0)),
                 base::Error);
}
