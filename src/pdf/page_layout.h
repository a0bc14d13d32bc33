#pragma once

#include <QRectF>
#include <QSizeF>
#include <vector>

#include "core/cell_size.h"
#include "pdf/sheet_model.h"

namespace pdf {

// Column widths and row heights of a sheet in points, by the rule the engine places the
// pictures with (photobook_core::CellSizeRule): a column width counts whole pixels of the
// standard font's widest digit.
class SheetGeometry {
  public:
    // digit_px: the standard font's digit width in whole pixels (max_digit_width_px).
    SheetGeometry(const SheetModel& sheet, int digit_px);

    double col_width(int col) const;
    double row_height(int row) const;
    // Distance of the column's left edge (row's top edge) from that of column 1 (row 1).
    double col_left(int col) const;
    double row_top(int row) const;
    // The rectangle of a cell range relative to A1's top-left corner.
    QRectF rect(const ooxml::CellRange& range) const;
    // Where a picture lies relative to A1's top-left corner: its own size (the shape's
    // extent) at its anchor's top-left corner, never stretched to the anchor's far cell.
    QRectF picture_rect(const PictureSpec& picture) const;

  private:
    double edge(std::vector<double>& prefix, int index, bool columns) const;

    const SheetModel& sheet_;
    photobook_core::CellSizeRule rule_;
    std::vector<double> col_widths_;  // by column, index 0 unused, up to the last defined
    double default_col_width_ = 0;
    mutable std::vector<double> col_prefix_;
    mutable std::vector<double> row_prefix_;
};

// One printed page of a sheet: a block of rows and columns of one print area.
struct SheetPage {
    ooxml::CellRange cells;
};

struct SheetPages {
    QSizeF paper;  // points, orientation applied
    double zoom = 1.0;
    // The top-left corner of the cells on every page, in points from the paper's corner.
    double left = 0;
    double top = 0;
    std::vector<SheetPage> pages;
    // Where the print body sits, for centring the cells of each page in it.
    QRectF body;
    // The distance of the header's top and the footer's bottom from the paper's edge.
    double header_margin = 0;
    double footer_margin = 0;
};

// The paper of a spreadsheet paper code in points, portrait; A4 for unknown codes.
QSizeF paper_size(int code);

// Splits the print areas of a sheet into pages at its manual breaks and where the paper
// is full, at the zoom of its page set-up (fit to pages: the largest whole percentage at
// which the pages fit, as spreadsheets choose it).
SheetPages paginate(const SheetModel& sheet, const SheetGeometry& geometry);

}  // namespace pdf
