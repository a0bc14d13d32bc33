#pragma once

#include <QString>
#include <optional>

// How big a column and a row of a worksheet are, as the spreadsheet application the books
// are made for draws them at 96 dpi: the one rule that the engine's picture placement and
// the PDF both follow, so that a photo fitted to a frame in the workbook fits the same
// frame on paper.
namespace photobook_core {

inline constexpr long long EMU_PER_POINT = 12700;
inline constexpr long long EMU_PER_PIXEL = 9525;
// The digit width of the shipped template's standard font (ＭＳ Ｐゴシック 11).
inline constexpr int MAX_DIGIT_WIDTH = 8;
inline constexpr double DEFAULT_ROW_HEIGHT = 13.5;
inline constexpr double DEFAULT_COL_WIDTH = 8.38;
inline constexpr int DEFAULT_BASE_COL_WIDTH = 8;
// The largest column width (characters) and row height (points) a spreadsheet keeps.
inline constexpr double MAX_COL_WIDTH = 255.0;
inline constexpr double MAX_ROW_HEIGHT = 409.5;

// A width or height read from a file is used only when it is finite and within these
// limits; anything else counts as absent.
bool is_valid_col_width(double width);
bool is_valid_row_height(double points);

// The width in whole pixels at 96 dpi of the widest digit of a font, as the spreadsheet
// application gets it: its hinted width for the fonts books are made with, else an
// estimate from the font's size. Never a measurement of whatever font this machine has in
// its place, so that every system (and the engine without fonts) gets the same answer.
int max_digit_width_px(const QString& font_name, double size_points);

// A stored column width in characters (padding included) in whole pixels: the integer
// part of ((256 × width + integer part of (128 / digit)) / 256 × digit).
long long col_width_px(double width, int digit_px);

// The sizes of one sheet: its standard font's digit width and its defaults.
struct CellSizeRule {
    int digit_px = MAX_DIGIT_WIDTH;
    std::optional<double> default_col_width;  // sheetFormatPr defaultColWidth
    int base_col_width = DEFAULT_BASE_COL_WIDTH;
    std::optional<double> default_row_height;  // sheetFormatPr defaultRowHeight

    // A column with the given stored width (absent or invalid: the sheet's default).
    long long col_px(std::optional<double> width) const;
    long long col_emu(std::optional<double> width) const { return col_px(width) * EMU_PER_PIXEL; }
    // A row with the given own height (absent or invalid: the sheet's default).
    double row_points(std::optional<double> height) const;
    long long row_emu(std::optional<double> height) const;
};

}  // namespace photobook_core
