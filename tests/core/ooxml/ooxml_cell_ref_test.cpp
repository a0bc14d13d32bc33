#include <gtest/gtest.h>

#include "core/ooxml/cell_ref.h"

using namespace ooxml;

namespace {

TEST(CellRef, ColumnLettersBothWays) {
    const std::pair<int, const char*> cases[] = {{1, "A"},     {26, "Z"},     {27, "AA"},
                                                 {52, "AZ"},   {53, "BA"},    {702, "ZZ"},
                                                 {703, "AAA"}, {16384, "XFD"}};
    for (const auto& [number, letters] : cases) {
        EXPECT_EQ(column_letters(number), QLatin1String(letters));
        EXPECT_EQ(column_number(QLatin1String(letters)), number);
        EXPECT_EQ(column_number(QString::fromLatin1(letters).toLower()), number);
    }
    for (const char* bad : {"", "A1", "XFE", "AAAA", "-", "Ａ"}) {
        EXPECT_EQ(column_number(QString::fromUtf8(bad)), 0) << bad;
    }
    EXPECT_EQ(column_letters(0), QString());
}

TEST(CellRef, ParseCells) {
    const std::pair<const char*, std::optional<CellRef>> cases[] = {
        {"B2", CellRef{2, 2}},     {"$B$2", CellRef{2, 2}},
        {"AA10", CellRef{10, 27}}, {"XFD1048576", CellRef{1048576, 16384}},
        {"A0", std::nullopt},      {"A01", std::nullopt},
        {"1A", std::nullopt},      {"A1048577", std::nullopt},
        {"", std::nullopt},        {"A1:B2", std::nullopt},
        {"B$", std::nullopt},      {"$$A1", std::nullopt}};
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_cell_ref(QLatin1String(text)), expected) << text;
    }
    EXPECT_EQ(cell_ref_text(56, 9), QStringLiteral("I56"));
}

TEST(CellRef, ParseRanges) {
    const std::pair<const char*, std::optional<CellRange>> cases[] = {
        {"A1:I56", CellRange{1, 1, 56, 9}},
        {"$A$1:$I$56", CellRange{1, 1, 56, 9}},
        {"C3", CellRange{3, 3, 3, 3}},
        {"B5:A1", CellRange{1, 1, 5, 2}},
        {"A1:", std::nullopt},
        {"A1:B", std::nullopt}};
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_range_ref(QLatin1String(text)), expected) << text;
    }
    EXPECT_EQ(range_ref_text({1, 1, 56, 9}), QStringLiteral("A1:I56"));
    EXPECT_EQ(range_ref_text({3, 3, 3, 3}), QStringLiteral("C3"));
}

}  // namespace
