#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>

#include "base/error.h"
#ifdef _WIN32
#include "base/windows_api.h"
#endif
#include "file_time_readback.h"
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

TEST(FileTimes, TimesFollowToTheMicrosecondAndOnlyThoseAsked) {
    ZoneGuard zone("Europe/Berlin");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("写真 1.jpg"));
    test_support::write_bytes(path, "x");
    // A summer date: the zone's daylight rule of that date applies.
    const LocalDateTime dt = LocalDateTime::make(QDate(2023, 7, 15), 14, 30, 5, 654321);
    set_file_times(path, dt);
    const test_support::FileTimesRead both = test_support::read_file_times(path);
    ASSERT_TRUE(both.ok);
    EXPECT_EQ(both.written, test_support::expected_ticks(dt));
#ifndef _WIN32
    // The zone is pinned here, so the instant is known without Qt's help as well.
    EXPECT_EQ(both.written,
              test_support::TICKS_1601_TO_1970 +
                  static_cast<std::uint64_t>(
                      QDateTime(QDate(2023, 7, 15), QTime(12, 30, 5), Qt::UTC).toSecsSinceEpoch()) *
                      10000000ULL +
                  6543210ULL);
#endif
    if (both.created) {
        EXPECT_EQ(*both.created, test_support::expected_ticks(dt));
    }

    // Creation alone leaves the modification time alone (and does nothing where the system
    // has no settable creation time).
    const LocalDateTime winter = LocalDateTime::make(QDate(2001, 1, 1), 0, 0, 0, 7);
    set_file_times(path, winter, true, false);
    const test_support::FileTimesRead created = test_support::read_file_times(path);
    EXPECT_EQ(created.written, both.written);
    if (created.created) {
        EXPECT_EQ(*created.created, test_support::expected_ticks(winter));
    }

    // Modification alone leaves the creation time alone.
    const LocalDateTime later = LocalDateTime::make(QDate(2024, 2, 29), 23, 59, 59, 999999);
    set_file_times(path, later, false, true);
    const test_support::FileTimesRead written = test_support::read_file_times(path);
    EXPECT_EQ(written.written, test_support::expected_ticks(later));
    EXPECT_EQ(written.created, created.created);
}

TEST(FileTimes, MissingFileFails) {
    QTemporaryDir dir;
    EXPECT_THROW(set_file_times(dir.filePath(QStringLiteral("none.jpg")),
                                LocalDateTime::make(QDate(2024, 1, 1), 0, 0, 0)),
                 base::Error);
}
