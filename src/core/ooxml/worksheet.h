#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/ooxml/cell_ref.h"

namespace ooxml {

class Workbook;
struct WorksheetData;

enum class Visibility { Visible, Hidden, VeryHidden };

// A formula as written in the cell, without the leading "=". Cells that share a formula
// report it as it reads in their own place (the anchor's formula moved to the cell).
struct Formula {
    QString text;
    bool operator==(const Formula&) const = default;
};

// An error value such as "#N/A" stored without a formula.
struct CellError {
    QString code;
    bool operator==(const CellError&) const = default;
};

// What a cell holds. Formulas are read as formulas, never as their cached results.
using CellValue = std::variant<std::monostate, double, QString, bool, Formula, CellError>;

// A column definition (<col>) as the sheet stores it.
struct ColumnDef {
    int min = 0;
    int max = 0;
    std::optional<double> width;  // in characters
    bool hidden = false;
};

// One side of a cell border: style "" means no line ("thin", "medium", "hair", ...).
struct BorderSide {
    QString style;
    QString color_rgb;  // "FF000000" or empty for automatic
    bool operator==(const BorderSide&) const = default;
};

struct Border {
    BorderSide left, right, top, bottom;
    bool operator==(const Border&) const = default;
};

// A picture anchored by two cells; columns and rows 0-based, offsets and sizes in EMU.
struct TwoCellAnchor {
    int from_col = 0;
    long long from_coloff = 0;
    int from_row = 0;
    long long from_rowoff = 0;
    int to_col = 0;
    long long to_coloff = 0;
    int to_row = 0;
    long long to_rowoff = 0;
    long long cx = 0;
    long long cy = 0;

    bool operator==(const TwoCellAnchor&) const = default;
};

// A handle to one sheet of a Workbook. It stays valid until that sheet is removed or the
// workbook is destroyed. Rows and columns are 1-based.
class Worksheet {
  public:
    QString name() const;
    Visibility visibility() const;

    // --- reading -------------------------------------------------------------
    CellValue cell(int row, int col) const;
    // The style index (the cell's "s"); 0 is the default style.
    int style_index(int row, int col) const;
    const std::vector<CellRange>& merged_ranges() const;
    // The row's own height in points, when it has one.
    std::optional<double> row_height(int row) const;
    std::vector<ColumnDef> column_defs() const;
    // The sheet's default column width in characters (sheetFormatPr), when set.
    std::optional<double> default_col_width() const;
    // The sheet's default row height in points and base column width in characters
    // (sheetFormatPr), when set.
    std::optional<double> default_row_height() const;
    std::optional<double> base_col_width() const;
    // The font of the workbook's Normal style, whose digits are the unit of column widths:
    // its name and size in points (Calibri 11 when the styles name none).
    std::pair<QString, double> standard_font() const;
    // The reference of the print area as the defined name holds it, for example
    // "'3枚帳票'!$A$1:$I$56" or several areas separated by commas.
    std::optional<QString> print_area() const;
    // The highest row and column that hold a cell element (0 for an empty sheet).
    int max_row() const;
    int max_column() const;
    // The cells of the range that the sheet holds an element for, row by row: the work is
    // in proportion to those cells, whatever the size of the range.
    std::vector<CellRef> cells_in(const CellRange& range) const;
    // The manual row breaks: each is the row below which a page ends.
    std::vector<int> row_breaks() const;

    // --- writing -------------------------------------------------------------
    // Text always goes in as a string through the shared-strings table, even when it
    // looks like a number or starts with "=". An empty text clears the value.
    void set_text(int row, int col, const QString& text);
    void set_number(int row, int col, double value);
    // Any value read with cell(); a Formula is written as a plain formula.
    void set_value(int row, int col, const CellValue& value);
    // Removes the value, keeps the style.
    void clear_value(int row, int col);
    void set_style_index(int row, int col, int style);
    // Replaces the cell's border with the given one (a new or reused border and cell
    // format in the styles part); font, fill, alignment and number format stay.
    void set_border(int row, int col, const Border& border);
    void add_merged_range(const CellRange& range);
    void set_row_height(int row, double points);
    // "A1:I168": stored as the sheet's _xlnm.Print_Area with absolute references.
    void set_print_area(const QString& range);
    // A manual page break below the given row, across the full width.
    void add_row_break(int row);
    // Page break preview with the given zoom for the view and for page break preview.
    void set_page_break_preview(int zoom);
    void set_visibility(Visibility visibility);
    // Adds an embedded picture; extension is "jpeg" or "png". The media part, drawing
    // part and relationships are written when the workbook is saved.
    void add_picture(const QByteArray& data, const QString& extension, const TwoCellAnchor& anchor);
    // Adds a picture that shows the file at target (a file URL) through an external
    // relationship; the package holds no copy of it.
    void add_linked_picture(const QString& target, const TwoCellAnchor& anchor);

    // Marks the rows from first_row to last_row as finished: they leave memory for a
    // temporary file and are written as they stand when the workbook is saved, so that a
    // sheet of thousands of pages needs no more memory than one of a few. Reading or
    // writing a finished row afterwards throws base::Error; merged ranges, breaks and pictures
    // are not rows and stay open. Rows holding a shared formula stay in memory, as a
    // change elsewhere may still have to rewrite them.
    void finish_rows(int first_row, int last_row);

  private:
    friend class Workbook;
    Worksheet(Workbook* book, WorksheetData* data) : book_(book), data_(data) {}
    Workbook* book_;
    WorksheetData* data_;
};

}  // namespace ooxml
