// Column widths and row heights: the one rule the engine and the PDF share.
#include <gtest/gtest.h>

#include <cmath>

#include "core/cell_size.h"

using namespace photobook_core;

namespace {

TEST(DigitWidth, WholePixelsAsTheSpreadsheetGetsThemForTheFontsFormsUse) {
    const struct {
        const char* font;
        double size;
        int px;
    } cases[] = {
        {"ＭＳ Ｐゴシック", 11, 8},
        {"MS PGothic", 11, 8},
        {"ｍｓ ｐゴシック", 11, 8},
        {"ＭＳ ゴシック", 11, 8},
        {"ＭＳ Ｐゴシック", 9, 6},
        {"ＭＳ Ｐゴシック", 10, 7},
        {"ＭＳ Ｐゴシック", 12, 8},
        {"游ゴシック", 11, 8},
        {"Yu Gothic", 11, 8},
        {"Calibri", 11, 7},
        {"calibri", 11, 7},
        {"Arial", 10, 7},
        {"Aptos Narrow", 11, 7},
        // A font the table does not know: about half an em and a little more.
        {"Some Font", 11, 8},
        {"Some Font", 20, 15},
        // A size no font has: the standard size.
        {"Calibri", std::nan(""), 7},
        {"Calibri", -4, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(max_digit_width_px(QString::fromUtf8(c.font), c.size), c.px)
            << c.font << " " << c.size;
    }
}

TEST(ColumnWidth, StoredWidthsAndDefaultsInWholePixels) {
    // Column A of the shipped form, 24.5 characters: 196 px with its font, 171 with Calibri.
    EXPECT_EQ(col_width_px(24.5, 8), 196);
    EXPECT_EQ(col_width_px(24.5, 7), 171);
    EXPECT_EQ(col_width_px(8.43, 7), 59);
    EXPECT_EQ(col_width_px(0, 7), 0);
    for (double bad : {-1.0, std::nan(""), HUGE_VAL, 1e308, 256.0}) {
        EXPECT_EQ(col_width_px(bad, 7), 0) << bad;
    }

    CellSizeRule rule;
    rule.digit_px = 7;
    EXPECT_EQ(rule.col_px(24.5), 171);
    // No width anywhere: eight digits and five pixels up to a multiple of eight, the
    // 64 px of a new Calibri sheet (72 px with the Japanese standard font).
    EXPECT_EQ(rule.col_px(std::nullopt), 64);
    EXPECT_EQ(rule.col_px(1e308), 64);
    rule.digit_px = 8;
    EXPECT_EQ(rule.col_px(std::nullopt), 72);
    rule.default_col_width = 10;
    EXPECT_EQ(rule.col_px(std::nullopt), 80);
    EXPECT_EQ(rule.col_emu(std::nullopt), 80 * 9525);
}

TEST(RowHeight, OwnHeightThenTheSheetsDefaultThenTheStandard) {
    CellSizeRule rule;
    EXPECT_DOUBLE_EQ(rule.row_points(24.0), 24.0);
    EXPECT_DOUBLE_EQ(rule.row_points(std::nullopt), 13.5);
    rule.default_row_height = 15;
    EXPECT_DOUBLE_EQ(rule.row_points(std::nullopt), 15.0);
    for (double bad : {-5.0, std::nan(""), HUGE_VAL, 1e300, 410.0}) {
        EXPECT_DOUBLE_EQ(rule.row_points(bad), 15.0) << bad;
    }
    EXPECT_EQ(rule.row_emu(13.5), 171450);
}

}  // namespace
