#pragma once

#include <QString>
#include <optional>

namespace ooxml {

// The largest row and column a sheet can have.
inline constexpr int MAX_ROW = 1048576;
inline constexpr int MAX_COL = 16384;

// Rows and columns are 1-based everywhere in this layer.
struct CellRef {
    int row = 0;
    int col = 0;
    bool operator==(const CellRef&) const = default;
};

// A rectangle of cells, both corners inclusive.
struct CellRange {
    int first_row = 0;
    int first_col = 0;
    int last_row = 0;
    int last_col = 0;
    bool operator==(const CellRange&) const = default;
};

// 1 -> "A", 27 -> "AA".
QString column_letters(int col);
// "A" -> 1, "aa" -> 27; 0 for anything that is not column letters.
int column_number(const QString& letters);
// "B2", "$B$2" -> {2, 2}; nothing for a malformed reference.
std::optional<CellRef> parse_cell_ref(const QString& text);
// {2, 2} -> "B2".
QString cell_ref_text(int row, int col);
// "A1:I56", "$A$1:$I$56", or a single cell; nothing when malformed.
std::optional<CellRange> parse_range_ref(const QString& text);
// {1,1,56,9} -> "A1:I56".
QString range_ref_text(const CellRange& range);
// The formula as it reads when moved by the given rows and columns, the way a spreadsheet
// fills a formula: relative references move, "$" parts stay; texts, sheet names and
// function names are left alone. A reference moved off the sheet becomes #REF!.
QString shift_formula_refs(const QString& formula, int rows, int cols);

}  // namespace ooxml
