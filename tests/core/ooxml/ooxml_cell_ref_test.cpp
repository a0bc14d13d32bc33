/*
 * Checks the A1-style reference helpers in both directions: column numbers to letters and back,
 * cells and ranges parsed and printed, and relative references in formulas shifted. Each test
 * walks a table of inputs and expected results, so a new case is one more row.
 */
#include <gtest/gtest.h>

#include "core/ooxml/cell_ref.h"

using namespace ooxml;

namespace {

TEST(CellRef, ColumnLettersBothWays) {
    // The cases sit where the lettering carries over, since it has no zero digit: 26 is Z but 27
    // is AA, 702 is ZZ and 703 is AAA. 16384 (XFD) is the last column, because XFE gives 0 below.
    const std::pair<int, const char*> cases[] = {{1, "A"},     {26, "Z"},     {27, "AA"},
                                                 {52, "AZ"},   {53, "BA"},    {702, "ZZ"},
                                                 {703, "AAA"}, {16384, "XFD"}};
    for (const auto& [number, letters] : cases) {
        EXPECT_EQ(column_letters(number), QLatin1String(letters));
        EXPECT_EQ(column_number(QLatin1String(letters)), number);
        EXPECT_EQ(column_number(QString::fromLatin1(letters).toLower()), number);
    }
    // Empty text, a digit after the letters, a column past XFD, four letters, a dash and a
    // full-width letter all give 0.
    for (const char* bad : {"", "A1", "XFE", "AAAA", "-", "Ａ"}) {
        EXPECT_EQ(column_number(QString::fromUtf8(bad)), 0) << bad;
    }
    EXPECT_EQ(column_letters(0), QString());
}

TEST(CellRef, ParseCells) {
    // A dollar counts only directly before the column or the row. Row 0, a leading zero, a row
    // past 1048576, an empty text and a range are all refused.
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

// Members of a shared formula group carry the anchor's formula moved to their own place.
TEST(CellRef, ShiftFormulaRefs) {
    struct Case {
        const char* formula;
        int rows;
        int cols;
        const char* expected;
    };
    // Dollar parts stay put and whole columns and rows move. Quoted sheet names and string
    // literals stay text, LOG10 and 1.5E+3 are not read as cells, and table references are left
    // alone. A move past the sheet's edge gives #REF!.
    const Case cases[] = {
        {"A2*2", 0, 1, "B2*2"},
        {"SUM($A$1:A5)", 2, 0, "SUM($A$1:A7)"},
        {"$A1+A$1", 1, 1, "$A2+B$1"},
        {"SUM(A:A)+SUM($1:2)", 1, 1, "SUM(B:B)+SUM($1:3)"},
        {"'Sheet A1'!B2&\"C3\"&'It''s'!C3", 1, 1, "'Sheet A1'!C3&\"C3\"&'It''s'!D4"},
        {"Sheet2!$A1+LOG10(A1)", 3, 3, "Sheet2!$A4+LOG10(D4)"},
        {"IF(A1=\"\",#N/A,1.5E+3*B1)", 1, 0, "IF(A2=\"\",#N/A,1.5E+3*B2)"},
        {"Table1[[#This Row],[A1]]*Rate", 1, 1, "Table1[[#This Row],[A1]]*Rate"},
        {"_xlfn.STDEV.S(A1:A3)", 1, 0, "_xlfn.STDEV.S(A2:A4)"},
        {"A1048576+XFD1", 1, 1, "#REF!+#REF!"},
        {"現場!A1*TRUE", 0, 0, "現場!A1*TRUE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shift_formula_refs(QString::fromUtf8(c.formula), c.rows, c.cols),
                  QString::fromUtf8(c.expected))
            << c.formula;
    }
}

}  // namespace
