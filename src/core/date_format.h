#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <array>
#include <utility>

namespace photobook_core {

// A style key with the sample the settings show for it (UTF-8 literals).
struct StyleSample {
    const char* key;
    const char* sample;
};

// In the order the settings dialog offers them.
inline constexpr std::array<StyleSample, 5> DATE_STYLES{{
    {"slash", "2026/7/24"},
    {"slash0", "2026/07/24"},
    {"dot", "2026.7.24"},
    {"kanji", "2026年7月24日"},
    {"wareki", "令和8年7月24日"},
}};

inline constexpr std::array<StyleSample, 5> TIME_STYLES{{
    {"none", "(入れない)"},
    {"hms", "11:25:00"},
    {"hm", "11:25"},
    {"hm_kanji", "11時25分"},
    {"hms_kanji", "11時25分00秒"},
}};

inline constexpr std::array<const char*, 5> DATE_PREFIXES{"", "撮影日：", "撮影日時：", "日時：",
                                                          "撮影年月日："};

inline constexpr const char* DEFAULT_DATE_PREFIX = "";
inline constexpr const char* DEFAULT_DATE_STYLE = "slash";
inline constexpr const char* DEFAULT_TIME_STYLE = "hms";

bool is_date_style(const QString& key);
bool is_time_style(const QString& key);

// How a capture date is written on a sheet.
struct DateFormat {
    QString prefix;
    QString date = QString::fromUtf8(DEFAULT_DATE_STYLE);
    QString time = QString::fromUtf8(DEFAULT_TIME_STYLE);

    // Unknown style keys fall back to slash and hms.
    QString format(const QDateTime& dt) const;

    bool operator==(const DateFormat&) const = default;
};

inline const DateFormat DEFAULT_DATE_FORMAT{};

// (era name, era-year text): 2019-05-01 -> ("令和", "元"); before 1868-01-25 the era
// name is empty and the year text is the Western year.
std::pair<QString, QString> to_wareki(const QDateTime& dt);
QString date_wareki(const QDateTime& dt);

}  // namespace photobook_core
