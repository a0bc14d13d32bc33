/*
 * Works out where a sheet's cells lie in points and how they are cut into printed pages.
 * SheetGeometry turns column widths and row heights into points and caches their running sums, so
 * cell and picture rectangles come from edge lookups. paginate takes the paper and margins from
 * the page set-up and picks the print areas or the used range. It then cuts each area into bands
 * of rows and of columns, trying smaller zooms when the sheet must fit a set number of pages.
 */
#include "pdf/page_layout.h"

#include <QPageSize>
#include <algorithm>
#include <cmath>

namespace pdf {

namespace {

constexpr double POINTS_PER_INCH = 72.0;
// An EMU is 1/914400 inch, so there are 914400 / 72 = 12700 to the point.
constexpr double EMU_PER_POINT = 12700.0;
constexpr double POINTS_PER_PIXEL = 0.75;

struct Band {
    int first = 0;
    int last = 0;
};

// Splits first..last into bands of at most `room` points, also after each manual break.
template <typename SizeOf>
std::vector<Band> split(int first, int last, double room, double zoom,
                        const std::vector<int>& breaks, const SizeOf& size_of) {
    std::vector<Band> bands;
    Band current{first, first - 1};
    double used = 0;
    for (int i = first; i <= last; ++i) {
        const double size = size_of(i) * zoom;
        // A row or column always joins an empty band, so one larger than the room gets a page of
        // its own. The 1e-6 lets sizes that add up to exactly the room still fit despite rounding.
        // With room 40 and rows of 15, the bands are 1–2, 3–4, and so on.
        if (current.last >= current.first && used + size > room + 1e-6) {
            bands.push_back(current);
            current = {i, i - 1};
            used = 0;
        }
        current.last = i;
        used += size;
        // A break at i ends the band after i. breaks must be sorted for the binary search, and a
        // break on the last index adds no empty band.
        if (i < last && std::binary_search(breaks.begin(), breaks.end(), i)) {
            bands.push_back(current);
            current = {i + 1, i};
            used = 0;
        }
    }
    if (current.last >= current.first) {
        bands.push_back(current);
    }
    return bands;
}

struct Split {
    std::vector<SheetPage> pages;
    // These are the largest numbers of column bands and of row bands in any one area, which
    // fit-to-page compares with its limits.
    int most_across = 0;
    int most_down = 0;
};

Split split_areas(const SheetModel& sheet, const SheetGeometry& geometry,
                  const std::vector<ooxml::CellRange>& areas, QSizeF room, double zoom) {
    Split out;
    for (const ooxml::CellRange& area : areas) {
        const auto rows = split(area.first_row, area.last_row, room.height(), zoom,
                                sheet.row_breaks, [&](int r) { return geometry.row_height(r); });
        const auto cols = split(area.first_col, area.last_col, room.width(), zoom, sheet.col_breaks,
                                [&](int c) { return geometry.col_width(c); });
        out.most_across = std::max(out.most_across, static_cast<int>(cols.size()));
        out.most_down = std::max(out.most_down, static_cast<int>(rows.size()));
        const auto add = [&](const Band& r, const Band& c) {
            out.pages.push_back({{r.first, c.first, r.last, c.last}});
        };
        // Across-then-down keeps each row band's pages together, left to right; otherwise each
        // column band is run down first. Areas follow one another in their given order.
        if (sheet.page.over_then_down) {
            for (const Band& r : rows) {
                for (const Band& c : cols) {
                    add(r, c);
                }
            }
        } else {
            for (const Band& c : cols) {
                for (const Band& r : rows) {
                    add(r, c);
                }
            }
        }
    }
    return out;
}

}  // namespace

SheetGeometry::SheetGeometry(const SheetModel& sheet, int digit_px) : sheet_(sheet) {
    rule_.digit_px = digit_px;
    rule_.default_col_width = sheet.default_col_width;
    rule_.base_col_width = sheet.base_col_width;
    rule_.default_row_height = sheet.default_row_height;
    default_col_width_ = static_cast<double>(rule_.col_px(std::nullopt)) * POINTS_PER_PIXEL;
    int last = 0;
    for (const ColumnSpec& c : sheet.columns) {
        last = std::max(last, std::min(c.max, ooxml::MAX_COL));
    }
    // The table reaches only as far as the last column any spec names, capped at MAX_COL. Index 0
    // is unused, and columns past the end read the default.
    col_widths_.assign(static_cast<size_t>(last) + 1, default_col_width_);
    for (const ColumnSpec& c : sheet.columns) {
        for (int col = c.min; col <= std::min(c.max, last); ++col) {
            col_widths_[col] =
                c.hidden ? 0.0 : static_cast<double>(rule_.col_px(c.width)) * POINTS_PER_PIXEL;
        }
    }
}

double SheetGeometry::col_width(int col) const {
    return col >= 1 && col < static_cast<int>(col_widths_.size()) ? col_widths_[col]
                                                                  : default_col_width_;
}

double SheetGeometry::row_height(int row) const {
    const auto it = sheet_.rows.find(row);
    if (it == sheet_.rows.end()) {
        return rule_.row_points(std::nullopt);
    }
    if (it->second.hidden) {
        return 0.0;
    }
    return rule_.row_points(it->second.height);
}

// prefix[k] holds the edge before index k + 1, which is the sum of the sizes of 1..k, and it grows
// only as far as asked. With widths 48 and 60, col_left(3) fills [0, 48, 108] and returns 108; an
// index below 1 gives 0.
double SheetGeometry::edge(std::vector<double>& prefix, int index, bool columns) const {
    index = std::max(index, 1);
    if (prefix.empty()) {
        prefix.push_back(0.0);  // the edge of index 1
    }
    while (static_cast<int>(prefix.size()) < index) {
        const int n = static_cast<int>(prefix.size());
        prefix.push_back(prefix.back() + (columns ? col_width(n) : row_height(n)));
    }
    return prefix[index - 1];
}

double SheetGeometry::col_left(int col) const {
    return edge(col_prefix_, col, true);
}

double SheetGeometry::row_top(int row) const {
    return edge(row_prefix_, row, false);
}

QRectF SheetGeometry::rect(const ooxml::CellRange& range) const {
    const double x = col_left(range.first_col);
    const double y = row_top(range.first_row);
    // The far edges are the near edges of the next row and column, so hidden ones add nothing.
    return {x, y, col_left(range.last_col + 1) - x, row_top(range.last_row + 1) - y};
}

QRectF SheetGeometry::picture_rect(const PictureSpec& p) const {
    if (p.absolute) {
        return {p.x / EMU_PER_POINT, p.y / EMU_PER_POINT, p.cx / EMU_PER_POINT,
                p.cy / EMU_PER_POINT};
    }
    // An offset counts from its cell's corner even where it reaches past the cell, as
    // LibreOffice reads it.
    const auto x_at = [this](int col0, long long off) {
        // from_col and from_row count from zero, hence the + 1.
        return col_left(col0 + 1) + off / EMU_PER_POINT;
    };
    const auto y_at = [this](int row0, long long off) {
        return row_top(row0 + 1) + off / EMU_PER_POINT;
    };
    const double x = x_at(p.from_col, p.from_coloff);
    const double y = y_at(p.from_row, p.from_rowoff);
    // A one-cell anchor, or any anchor with both extents positive, is sized by cx and cy.
    // normalized() below stops a to corner that lies above or left of the from corner from giving
    // a negative size.
    if (p.one_cell || (p.cx > 0 && p.cy > 0)) {
        return {x, y, p.cx / EMU_PER_POINT, p.cy / EMU_PER_POINT};
    }
    // No extent of its own: the anchor's cells are all there is.
    return QRectF(QPointF(x, y), QPointF(x_at(p.to_col, p.to_coloff), y_at(p.to_row, p.to_rowoff)))
        .normalized();
}

QSizeF paper_size(int code) {
    QPageSize::PageSizeId id = QPageSize::A4;
    // Codes not listed here, 0 among them, print on A4.
    switch (code) {
        case 1:
            id = QPageSize::Letter;
            break;
        case 3:
            id = QPageSize::Tabloid;
            break;
        case 5:
            id = QPageSize::Legal;
            break;
        case 7:
            id = QPageSize::Executive;
            break;
        case 8:
            id = QPageSize::A3;
            break;
        case 11:
            id = QPageSize::A5;
            break;
        case 12:
            id = QPageSize::JisB4;
            break;
        case 13:
            id = QPageSize::JisB5;
            break;
        case 66:
            id = QPageSize::A2;
            break;
        case 70:
            id = QPageSize::A6;
            break;
        default:
            break;
    }
    return QPageSize(id).size(QPageSize::Point);
}

SheetPages paginate(const SheetModel& sheet, const SheetGeometry& geometry) {
    const PageSetup& setup = sheet.page;
    SheetPages out;
    QSizeF paper = paper_size(setup.paper_size);
    if (setup.landscape) {
        paper.transpose();
    }
    out.paper = paper;
    out.body = QRectF(setup.left * POINTS_PER_INCH, setup.top * POINTS_PER_INCH,
                      paper.width() - (setup.left + setup.right) * POINTS_PER_INCH,
                      paper.height() - (setup.top + setup.bottom) * POINTS_PER_INCH);
    out.header_margin = setup.header * POINTS_PER_INCH;
    out.footer_margin = setup.footer * POINTS_PER_INCH;
    const QSizeF room(std::max(out.body.width(), 1.0), std::max(out.body.height(), 1.0));

    std::vector<ooxml::CellRange> areas = sheet.print_areas;
    if (areas.empty()) {
        // A used range with first_row 0 marks a sheet without cells: only the paper and margins
        // are returned, with no pages.
        if (sheet.used.first_row == 0) {
            return out;  // nothing to print
        }
        areas.push_back(sheet.used);
    }
    // Whole rows or columns end where the cells do.
    for (ooxml::CellRange& a : areas) {
        if (sheet.used.first_row != 0) {
            // Print areas made of whole rows or columns end at MAX_ROW or MAX_COL. These are cut
            // back to the used range, so columns A:C print only as far down as the cells go.
            a.last_row = a.last_row == ooxml::MAX_ROW ? sheet.used.last_row : a.last_row;
            a.last_col = a.last_col == ooxml::MAX_COL ? sheet.used.last_col : a.last_col;
        }
    }

    int percent = setup.scale;
    Split result;
    if (setup.fit_to_page && (setup.fit_width > 0 || setup.fit_height > 0)) {
        // The first zoom from 100% downward that fits wins, and a limit of 0 leaves that direction
        // free. With fit_width 1 and two pages across at 100%, the loop tries 99%, 98% and so on
        // until one page across is reached.
        for (percent = 100; percent >= 10; --percent) {
            result = split_areas(sheet, geometry, areas, room, percent / 100.0);
            if ((setup.fit_width <= 0 || result.most_across <= setup.fit_width) &&
                (setup.fit_height <= 0 || result.most_down <= setup.fit_height)) {
                break;
            }
        }
        // When even 10% does not fit, the loop ends at 9 while the 10% split is kept, so the zoom
        // is put back to match it.
        percent = std::max(percent, 10);
    } else {
        // Without fit-to-page, or with both fit limits at 0, the set-up's scale is used as it is.
        result = split_areas(sheet, geometry, areas, room, percent / 100.0);
    }
    out.zoom = percent / 100.0;
    out.pages = std::move(result.pages);
    out.left = out.body.left();
    out.top = out.body.top();
    return out;
}

}  // namespace pdf
