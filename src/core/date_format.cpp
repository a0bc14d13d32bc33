/*
 * Turns a capture date and time into the text written on a sheet. DateFormat::format checks its
 * date and time keys against the style tables, falls back to the default keys when a key is
 * unknown, and joins the prefix, the date text and, unless the time text is empty, a blank and the
 * time text. The wareki date style goes through to_wareki, which walks the era table from the
 * newest era back.
 */
#include "core/date_format.h"

#include <algorithm>

namespace photobook_core {

namespace {

struct Era {
    QDate begins;
    const char* name;
};

// Newest first; each era begins at 00:00 of its first day.
const std::array<Era, 5> ERAS{{
    {QDate(2019, 5, 1), "令和"},
    {QDate(1989, 1, 8), "平成"},
    {QDate(1926, 12, 25), "昭和"},
    {QDate(1912, 7, 30), "大正"},
    {QDate(1868, 1, 25), "明治"},
}};

template <size_t N>
bool has_key(const std::array<StyleSample, N>& table, const QString& key) {
    return std::any_of(table.begin(), table.end(),
                       [&key](const StyleSample& s) { return key == QLatin1String(s.key); });
}

// Pads to at least two digits with zeros: 7 gives "07"; 12 stays "12".
QString two(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Any key not matched below, "slash" included, falls through to the unpadded form: 2026-07-24
// gives "2026/7/24".
QString date_text(const QString& style, const QDate& d) {
    const QString y = QString::number(d.year());
    const QString m = QString::number(d.month());
    const QString day = QString::number(d.day());
    if (style == QLatin1String("slash0")) {
        return y + u'/' + two(d.month()) + u'/' + two(d.day());
    }
    if (style == QLatin1String("dot")) {
        return y + u'.' + m + u'.' + day;
    }
    if (style == QLatin1String("kanji")) {
        return y + QString::fromUtf8("年") + m + QString::fromUtf8("月") + day +
               QString::fromUtf8("日");
    }
    if (style == QLatin1String("wareki")) {
        // to_wareki takes a date and time, so the day is given at midnight; only its date part is
        // used.
        return date_wareki(QDateTime(d, QTime(0, 0)));
    }
    return y + u'/' + m + u'/' + day;
}

// "hms" and any unmatched key end at the last return. The hour is never padded: 9:05:00 gives
// "9:05:00".
QString time_text(const QString& style, const QTime& t) {
    const QString h = QString::number(t.hour());
    if (style == QLatin1String("none")) {
        return {};
    }
    if (style == QLatin1String("hm")) {
        return h + u':' + two(t.minute());
    }
    if (style == QLatin1String("hm_kanji")) {
        return h + QString::fromUtf8("時") + two(t.minute()) + QString::fromUtf8("分");
    }
    if (style == QLatin1String("hms_kanji")) {
        return h + QString::fromUtf8("時") + two(t.minute()) + QString::fromUtf8("分") +
               two(t.second()) + QString::fromUtf8("秒");
    }
    return h + u':' + two(t.minute()) + u':' + two(t.second());
}

}  // namespace

bool is_date_style(const QString& key) {
    return has_key(DATE_STYLES, key);
}

bool is_time_style(const QString& key) {
    return has_key(TIME_STYLES, key);
}

QString DateFormat::format(const QDateTime& dt) const {
    const QString d =
        date_text(is_date_style(date) ? date : QString::fromUtf8(DEFAULT_DATE_STYLE), dt.date());
    const QString t =
        time_text(is_time_style(time) ? time : QString::fromUtf8(DEFAULT_TIME_STYLE), dt.time());
    // The "none" style gives empty time text, so no trailing blank follows the date.
    return prefix + (t.isEmpty() ? d : d + u' ' + t);
}

std::pair<QString, QString> to_wareki(const QDateTime& dt) {
    const QDate day = dt.date();
    // The first era whose first day is not after the date wins. 1989-01-07 falls before 平成 begins,
    // so it is 昭和 1989 − 1926 + 1 = 64. 2026-07-24 is 令和 2026 − 2019 + 1 = 8, and a result of 1 is
    // written 元.
    for (const Era& era : ERAS) {
        if (era.begins <= day) {
            const int year = day.year() - era.begins.year() + 1;
            return {QString::fromUtf8(era.name),
                    year == 1 ? QString::fromUtf8("元") : QString::number(year)};
        }
    }
    return {QString(), QString::number(day.year())};
}

QString date_wareki(const QDateTime& dt) {
    const auto [era, year] = to_wareki(dt);
    const QDate d = dt.date();
    return era + year + QString::fromUtf8("年") + QString::number(d.month()) +
           QString::fromUtf8("月") + QString::number(d.day()) + QString::fromUtf8("日");
}

}  // namespace photobook_core
