/*
 * Converts LocalDateTime to and from QDateTime, date-and-time parts and two text forms. The time
 * of day is kept as microseconds since midnight in usecs. The text forms and from_iso_text split
 * that count into hours, minutes, seconds and a six-digit fraction.
 */
#include "renamer/local_datetime.h"

#include <QRegularExpression>

namespace renamer {

namespace {
constexpr qint64 USECS_PER_SEC = 1'000'000;
// 86'400 × 1'000'000 = 86'400'000'000 microseconds in a day; max() uses one less.
constexpr qint64 USECS_PER_DAY = 86'400 * USECS_PER_SEC;
}  // namespace

QTime LocalDateTime::time() const {
    // Drops the part below a millisecond: 45'296'123'456 usecs gives 45'296'123 ms, that is
    // 12:34:56.123.
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(usecs / 1000));
}

LocalDateTime LocalDateTime::from_qdatetime(const QDateTime& dt, int extra_usecs) {
    if (!dt.isValid()) {
        return {};
    }
    const QDateTime local = dt.toLocalTime();
    // Only whole seconds are taken from the QDateTime; its milliseconds are dropped, and the
    // sub-second part comes from extra_usecs alone.
    const qint64 secs = local.time().msecsSinceStartOfDay() / 1000;
    return {local.date(), secs * USECS_PER_SEC + extra_usecs};
}

LocalDateTime LocalDateTime::make(const QDate& date, int h, int m, int s, int usec) {
    // 60LL makes the sum 64-bit before the multiplication by a million; 23:59:59 gives 86'399 s,
    // that is 86'399'000'000 usecs.
    return {date, ((h * 60LL + m) * 60 + s) * USECS_PER_SEC + usec};
}

LocalDateTime LocalDateTime::max() {
    return {QDate(9999, 12, 31), USECS_PER_DAY - 1};
}

QString LocalDateTime::display_text() const {
    // The fraction is dropped here, so 09:05:00.5 shows as 09:05:00.
    const qint64 secs = usecs / USECS_PER_SEC;
    return QStringLiteral("%1/%2/%3 %4:%5:%6")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(secs / 3600, 2, 10, QLatin1Char('0'))
        .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

QString LocalDateTime::iso_text() const {
    const qint64 secs = usecs / USECS_PER_SEC;
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6")
                       .arg(date.year(), 4, 10, QLatin1Char('0'))
                       .arg(date.month(), 2, 10, QLatin1Char('0'))
                       .arg(date.day(), 2, 10, QLatin1Char('0'))
                       .arg(secs / 3600, 2, 10, QLatin1Char('0'))
                       .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(secs % 60, 2, 10, QLatin1Char('0'));
    if (microsecond() != 0) {
        text += QStringLiteral(".%1").arg(microsecond(), 6, 10, QLatin1Char('0'));
    }
    return text;
}

std::optional<LocalDateTime> LocalDateTime::from_iso_text(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,6}))?\z)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int h = m.captured(4).toInt();
    const int min = m.captured(5).toInt();
    const int s = m.captured(6).toInt();
    // The pattern only fixes the digit counts, so values such as 2024-02-30 or 24:00:00 match it
    // and are rejected here.
    if (!date.isValid() || h > 23 || min > 59 || s > 59) {
        return std::nullopt;
    }
    const QString fraction = m.captured(7);
    // The fraction is padded on the right to six digits: ".5" gives "500000", that is 500'000
    // usecs, and ".123" gives 123'000.
    const int usec = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00000")).left(6).toInt();
    return make(date, h, min, s, usec);
}

}  // namespace renamer
