#pragma once

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <compare>
#include <optional>

namespace renamer {

// A local date-time without time zone, to the microsecond. QDateTime keeps only
// milliseconds, and the tab's capture times (file modification times) carry microseconds
// that must survive a project file and compare exactly.
struct LocalDateTime {
    QDate date;
    // Microseconds since midnight, 0 to 86'399'999'999.
    qint64 usecs = 0;

    bool isValid() const { return date.isValid(); }
    int microsecond() const { return static_cast<int>(usecs % 1'000'000); }
    // Time of day to the millisecond (QTime cannot hold more).
    QTime time() const;

    static LocalDateTime from_qdatetime(const QDateTime& dt, int extra_usecs = 0);
    static LocalDateTime make(const QDate& date, int h, int m, int s, int usec = 0);
    // 9999-12-31 23:59:59.999999: what an unreadable photo sorts as.
    static LocalDateTime max();

    // 2024/05/01 09:05:00 (info lines).
    QString display_text() const;
    // 2024-05-01T09:05:00, with ".123456" only when the microseconds are not zero.
    QString iso_text() const;
    // The form iso_text writes (fraction optional, 1 to 6 digits); nothing when invalid.
    static std::optional<LocalDateTime> from_iso_text(const QString& text);

    auto operator<=>(const LocalDateTime& other) const {
        if (auto c = date.toJulianDay() <=> other.date.toJulianDay(); c != 0) {
            return c;
        }
        return usecs <=> other.usecs;
    }
    bool operator==(const LocalDateTime& other) const {
        return date == other.date && usecs == other.usecs;
    }
};

}  // namespace renamer

Q_DECLARE_METATYPE(renamer::LocalDateTime)
