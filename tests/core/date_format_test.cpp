/*
 * Checks the date text the engine writes. to_wareki and date_wareki are tested at the last and
 * first moments of each Japanese era. DateFormat::format is tested over prefixes, date styles and
 * time styles, including keys it does not know. Wareki feeds era boundaries and FormatDate feeds
 * style triples, all formatted at one fixed time. The last two tests check the default format, and
 * check that each sample listed in DATE_STYLES and TIME_STYLES is exactly what its style writes.
 */
#include <gtest/gtest.h>

#include "core/date_format.h"

using namespace photobook_core;

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Builds a local date and time whose time parts default to zero, so a boundary case can name
// either a midnight or a last second such as 23:59:59.
QDateTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, mi, s));
}

// Holds the expected era name, the year within the era (元 in the first year), and the full date as
// date_wareki writes it.
struct EraCase {
    QDateTime dt;
    const char* era;
    const char* year;
    const char* wareki_date;
};

class Wareki : public ::testing::TestWithParam<EraCase> {};

TEST_P(Wareki, FindsEraAndYear) {
    const EraCase& c = GetParam();
    const auto [era, year] = to_wareki(c.dt);
    EXPECT_EQ(era, u8(c.era)) << c.dt.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(year, u8(c.year)) << c.dt.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(date_wareki(c.dt), u8(c.wareki_date));
}

// Each change of era is tested on its last second and on the following midnight, for example
// 1989-01-07 23:59:59 as 昭和64 and 1989-01-08 as 平成元. Before 1868-01-25 there is no era: the year
// is the Western one and the date carries no era name.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, Wareki,
    ::testing::Values(EraCase{at(2019, 4, 30, 23, 59, 59), "平成", "31", "平成31年4月30日"},
                      EraCase{at(2019, 5, 1), "令和", "元", "令和元年5月1日"},
                      EraCase{at(2026, 7, 24, 11, 25), "令和", "8", "令和8年7月24日"},
                      EraCase{at(1989, 1, 7, 23, 59, 59), "昭和", "64", "昭和64年1月7日"},
                      EraCase{at(1989, 1, 8), "平成", "元", "平成元年1月8日"},
                      EraCase{at(1926, 12, 24), "大正", "15", "大正15年12月24日"},
                      EraCase{at(1926, 12, 25), "昭和", "元", "昭和元年12月25日"},
                      EraCase{at(1912, 7, 29), "明治", "45", "明治45年7月29日"},
                      EraCase{at(1912, 7, 30), "大正", "元", "大正元年7月30日"},
                      EraCase{at(1868, 1, 25), "明治", "元", "明治元年1月25日"},
                      EraCase{at(1868, 1, 24, 23, 59, 59), "", "1868", "1868年1月24日"},
                      EraCase{at(1600, 10, 21), "", "1600", "1600年10月21日"}));

// Holds a prefix, a date style key, a time style key, and the exact text expected for 2026-07-04
// 09:05:07.
struct FormatCase {
    const char* prefix;
    const char* date;
    const char* time;
    const char* text;
};

class FormatDate : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatDate, WritesPrefixDateAndTime) {
    const FormatCase& c = GetParam();
    const DateFormat format{u8(c.prefix), u8(c.date), u8(c.time)};
    EXPECT_EQ(format.format(at(2026, 7, 4, 9, 5, 7)), u8(c.text));
}

// Unknown or wrongly cased keys fall back to slash and hms, as iso with x, the empty keys, and
// Slash0 with NONE show. slash0 pads the month and day, 07/04, but not the hour, so 9:05 stays
// unpadded. The prefix is written verbatim, trailing space included.
INSTANTIATE_TEST_SUITE_P(
    Styles, FormatDate,
    ::testing::Values(FormatCase{"撮影日：", "kanji", "hm_kanji", "撮影日：2026年7月4日 9時05分"},
                      FormatCase{"", "slash0", "none", "2026/07/04"},
                      FormatCase{"", "slash", "hms", "2026/7/4 9:05:07"},
                      FormatCase{"", "dot", "hm", "2026.7.4 9:05"},
                      FormatCase{"日時：", "wareki", "hms_kanji",
                                 "日時：令和8年7月4日 9時05分07秒"},
                      FormatCase{"", "iso", "x", "2026/7/4 9:05:07"},
                      FormatCase{"", "", "", "2026/7/4 9:05:07"},
                      FormatCase{"", "Slash0", "NONE", "2026/7/4 9:05:07"},
                      FormatCase{"When ", "slash0", "hm", "When 2026/07/04 9:05"}));

TEST(FormatDateTest, DefaultIsSlashAndHms) {
    EXPECT_EQ(DEFAULT_DATE_FORMAT.format(at(2026, 12, 31, 23, 0, 0)), u8("2026/12/31 23:00:00"));
    // Pins the default to an empty prefix with the slash and hms styles, so changing it shows up
    // here.
    EXPECT_EQ(DEFAULT_DATE_FORMAT, (DateFormat{QString(), u8("slash"), u8("hms")}));
}

// The samples the settings dialog shows are what the style writes for 2026-07-24 11:25:00.
TEST(FormatDateTest, SamplesMatchTheirStyles) {
    // Both loops format this single time, 2026-07-24 11:25:00.
    const QDateTime sample_time = at(2026, 7, 24, 11, 25, 0);
    for (const StyleSample& s : DATE_STYLES) {
        EXPECT_TRUE(is_date_style(u8(s.key)));
        // The time style is none, so the output is the date alone and can be compared with the
        // date sample.
        EXPECT_EQ((DateFormat{QString(), u8(s.key), u8("none")}.format(sample_time)), u8(s.sample))
            << s.key;
    }
    for (const StyleSample& s : TIME_STYLES) {
        EXPECT_TRUE(is_time_style(u8(s.key)));
        // none writes nothing after the date, so there is no time sample to compare.
        if (QLatin1String(s.key) == QLatin1String("none")) {
            continue;
        }
        EXPECT_EQ((DateFormat{QString(), u8("slash"), u8(s.key)}.format(sample_time)),
                  u8("2026/7/24 ") + u8(s.sample))
            << s.key;
    }
    // format accepts iso only by falling back to the default, so is_date_style must still reject
    // it. Keys of the other kind, such as hms, are rejected too.
    EXPECT_FALSE(is_date_style(u8("iso")));
    EXPECT_FALSE(is_time_style(u8("")));
    EXPECT_FALSE(is_date_style(u8("hms")));
}

}  // namespace
