#pragma once

#include <QColor>
#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/ooxml/cell_ref.h"

// What the page renderer knows of a workbook: plain records read from the package, in the
// package's own units (points, characters, EMU) so that all conversion happens in one place.
namespace pdf {

struct FontSpec {
    QString name = QStringLiteral("Calibri");
    double size = 11.0;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    QColor color;  // invalid: automatic (black)
};

// One side of a cell border: style "" draws nothing.
struct LineSpec {
    QString style;
    QColor color;  // invalid: automatic (black)
    bool operator==(const LineSpec&) const = default;
};

struct CellFormat {
    int font = 0;
    QColor fill;  // invalid: no fill
    LineSpec left, right, top, bottom;
    QString horizontal;  // "", "general", "left", "center", "right", "fill", "justify", ...
    QString vertical;    // "", "top", "center", "bottom", "justify", "distributed"
    bool wrap = false;
    bool shrink = false;
    int indent = 0;
    int num_fmt = 0;
};

struct StyleSheet {
    std::vector<FontSpec> fonts;
    std::vector<CellFormat> formats;
    // The font of the Normal style, which sets the width of a character in column widths.
    FontSpec default_font;

    const CellFormat& format(int index) const;
    const FontSpec& font_of(const CellFormat& format) const;
};

struct CellText {
    QString text;
    int style = 0;
    bool number = false;  // aligned right under the general alignment
};

struct ColumnSpec {
    int min = 0;
    int max = 0;
    std::optional<double> width;  // characters
    bool hidden = false;
    int style = 0;
};

struct RowSpec {
    std::optional<double> height;  // points
    bool hidden = false;
};

struct PageSetup {
    int paper_size = 9;  // the spreadsheet's paper code; 9 is A4
    bool landscape = false;
    int scale = 100;
    bool fit_to_page = false;
    int fit_width = 1;   // pages across; 0 leaves the width free
    int fit_height = 1;  // pages down; 0 leaves the height free
    bool over_then_down = false;
    std::optional<int> first_page_number;
    // Inches, as the sheet stores them.
    double left = 0.7, right = 0.7, top = 0.75, bottom = 0.75, header = 0.3, footer = 0.3;
    bool center_horizontally = false;
    bool center_vertically = false;
    bool print_gridlines = false;
    QString header_text;  // the odd-page header and footer codes ("&C- &P -")
    QString footer_text;
};

// Where a picture's pixels come from: a part of the package or a file outside it.
struct PictureSource {
    QString part;  // "xl/media/image1.jpeg"
    QString file;  // a local path, for a linked picture
    bool operator<(const PictureSource& o) const {
        return std::pair(part, file) < std::pair(o.part, o.file);
    }
    bool operator==(const PictureSource&) const = default;
};

// A picture of the sheet's drawing; columns and rows 0-based, offsets in EMU. Its size is
// the shape's own extent (cx, cy) where the drawing gives one: a picture anchored at two
// cells is drawn at its first cell's corner with that size, as the spreadsheet application
// shows it, not stretched to the far cell by whatever widths this machine's fonts give.
struct PictureSpec {
    PictureSource source;
    int from_col = 0, from_row = 0, to_col = 0, to_row = 0;
    long long from_coloff = 0, from_rowoff = 0, to_coloff = 0, to_rowoff = 0;
    bool one_cell = false;
    long long cx = 0, cy = 0;
    // Absolute position in EMU, for an anchor bound to no cell.
    bool absolute = false;
    long long x = 0, y = 0;
};

struct SheetModel {
    QString name;
    std::optional<double> default_col_width;  // characters, padding included
    int base_col_width = 8;                   // characters, without padding
    std::optional<double> default_row_height;  // points
    std::vector<ColumnSpec> columns;
    std::map<int, RowSpec> rows;                    // 1-based
    std::map<std::pair<int, int>, CellText> cells;  // (row, col), 1-based
    std::vector<ooxml::CellRange> merges;
    std::vector<ooxml::CellRange> print_areas;  // empty: the used range
    std::vector<int> row_breaks;                // a page ends below each of these rows
    std::vector<int> col_breaks;                // a page ends right of each of these columns
    PageSetup page;
    std::vector<PictureSpec> pictures;
    // The cells that hold something, for a sheet without a print area.
    ooxml::CellRange used = {};
};

}  // namespace pdf
