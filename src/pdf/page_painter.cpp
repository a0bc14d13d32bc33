/*
 * Paints one printed page of a sheet onto a QPainter. draw builds a Frame that maps sheet points
 * to device units for the page and clips to the page's block of cells. draw_cells then lays down
 * fills, gridlines, borders and texts, and draw adds the sheet's pictures from the PictureFn
 * callback on top. Headers and footers come last, outside that clip, positioned on the paper.
 * Lengths from the model are points at 100 %, scaled by the layout's zoom and by dpp_, the device
 * units per point; header and footer text is not zoomed.
 */
#include "pdf/page_painter.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "pdf/fonts.h"

namespace pdf {

namespace {

// The space between a cell's edges and its text, in points at 100 %.
constexpr double TEXT_MARGIN_X = 1.0;
constexpr double TEXT_MARGIN_Y = 1.0;

// How a border style is drawn: pen width in points at 100 %, pen pattern, and whether the line is
// doubled as two parallel strokes.
struct LineLook {
    double width = 0;  // points
    Qt::PenStyle style = Qt::SolidLine;
    bool twice = false;
};

// Any unlisted or empty style name reaches the last return and is drawn as a thin 0.75 pt solid
// line; slantDashDot is drawn like mediumDashDot.
LineLook look_of(const QString& style) {
    if (style == QLatin1String("hair"))
        return {0.25, Qt::SolidLine};
    if (style == QLatin1String("medium"))
        return {1.5, Qt::SolidLine};
    if (style == QLatin1String("thick"))
        return {2.25, Qt::SolidLine};
    if (style == QLatin1String("double"))
        return {0.5, Qt::SolidLine, true};
    if (style == QLatin1String("dotted"))
        return {0.75, Qt::DotLine};
    if (style == QLatin1String("dashed"))
        return {0.75, Qt::DashLine};
    if (style == QLatin1String("dashDot"))
        return {0.75, Qt::DashDotLine};
    if (style == QLatin1String("dashDotDot"))
        return {0.75, Qt::DashDotDotLine};
    if (style == QLatin1String("mediumDashed"))
        return {1.5, Qt::DashLine};
    if (style == QLatin1String("mediumDashDot"))
        return {1.5, Qt::DashDotLine};
    if (style == QLatin1String("mediumDashDotDot"))
        return {1.5, Qt::DashDotDotLine};
    if (style == QLatin1String("slantDashDot"))
        return {1.5, Qt::DashDotLine};
    return {0.75, Qt::SolidLine};  // thin
}

// An invalid (unset) colour is drawn black.
QColor or_black(const QColor& c) {
    return c.isValid() ? c : QColor(Qt::black);
}

}  // namespace

// The per-page mapping that every drawing step shares; draw builds it once and hands it down by
// reference.
struct PagePainter::Frame {
    const SheetModel& sheet;
    const SheetGeometry& geometry;
    const SheetPage& page;
    double zoom;
    double dpp;
    // The sheet point that lands on the page's cell origin, and that origin in device units.
    QPointF sheet_origin;
    QPointF device_origin;
    QRectF block;  // the page's cells, device units

    // Example: sheet_origin (100, 50), zoom 0.5, dpp 100, device_origin (3600, 3600); the sheet
    // point (120, 50) maps to x = 3600 + 20 × 0.5 × 100 = 4600.
    QPointF map(QPointF sheet_point) const {
        return device_origin + (sheet_point - sheet_origin) * zoom * dpp;
    }
    QRectF map(const QRectF& r) const { return QRectF(map(r.topLeft()), map(r.bottomRight())); }
};

PagePainter::PagePainter(QPainter& painter, double dots_per_point, const StyleSheet& styles,
                         double indent_width)
    : p_(painter), dpp_(dots_per_point), styles_(styles), indent_width_(indent_width) {}

void PagePainter::draw(const SheetModel& sheet, const SheetGeometry& geometry,
                       const SheetPages& layout, const SheetPage& page, const PictureFn& picture,
                       const HeaderFooterLine& header, const HeaderFooterLine& footer) {
    // The page's cells relative to A1; their size times the zoom is the block's size on paper.
    const QRectF cells = geometry.rect(page.cells);
    const double zoom = layout.zoom;
    QPointF origin(layout.left, layout.top);
    // Centring replaces the set-up position inside the print body. Example: body 500 pt wide at
    // left 40, cells 400 pt at zoom 1, so the left edge becomes 40 + 50 = 90.
    if (sheet.page.center_horizontally) {
        origin.rx() = layout.body.left() + (layout.body.width() - cells.width() * zoom) / 2;
    }
    if (sheet.page.center_vertically) {
        origin.ry() = layout.body.top() + (layout.body.height() - cells.height() * zoom) / 2;
    }
    // sheet_origin is the page's first cell, so that cell lands exactly on origin; block is the
    // cells' device rectangle and doubles as the clip.
    const Frame f{
        sheet, geometry,        page,          zoom,
        dpp_,  cells.topLeft(), origin * dpp_, QRectF(origin * dpp_, cells.size() * zoom * dpp_)};

    p_.save();
    // The clip keeps overflowing text and any picture reaching past the page's last row or column
    // inside the block.
    p_.setClipRect(f.block);
    draw_cells(f);
    for (int i = 0; i < static_cast<int>(sheet.pictures.size()); ++i) {
        const QRectF anchor = geometry.picture_rect(sheet.pictures[i]);
        // A picture that crosses a page break passes this test on each page it touches and is
        // drawn on each, clipped to that page's part.
        if (!anchor.intersects(cells) || anchor.isEmpty()) {
            continue;
        }
        const PlacedPicture placed = picture(i, anchor, zoom);
        // The callback may return a rectangle other than the anchor, so placed.rect is what gets
        // mapped.
        const QRectF target = f.map(placed.rect);
        if (placed.image.isNull()) {
            // A picture without pixels shows as a grey 0.75 pt outline of its rectangle.
            p_.setPen(QPen(QColor(160, 160, 160), 0.75 * dpp_));
            p_.setBrush(Qt::NoBrush);
            p_.drawRect(target);
        } else {
            p_.drawImage(target, placed.image);
        }
    }
    p_.restore();
    // Drawn after restore, so headers and footers are not clipped to the cell block.
    draw_header_footer(header, layout, true);
    draw_header_footer(footer, layout, false);
}

void PagePainter::draw_cells(const Frame& f) {
    const ooxml::CellRange& block = f.page.cells;
    // The merges that reach into the page, found once: a sheet of a thousand pages holds
    // thousands of them.
    std::vector<const ooxml::CellRange*> merges;
    // A merge is kept when its row span and its column span both overlap the page's block.
    for (const ooxml::CellRange& m : f.sheet.merges) {
        if (m.last_row >= block.first_row && m.first_row <= block.last_row &&
            m.last_col >= block.first_col && m.first_col <= block.last_col) {
            merges.push_back(&m);
        }
    }
    // Linear search over the page's merges only; returns the first one containing the cell, or
    // null.
    const auto page_merge_of = [&](int row, int col) -> const ooxml::CellRange* {
        for (const ooxml::CellRange* m : merges) {
            if (row >= m->first_row && row <= m->last_row && col >= m->first_col &&
                col <= m->last_col) {
                return m;
            }
        }
        return nullptr;
    };

    struct Item {
        int row, col;
        const CellText* cell;
    };
    std::vector<Item> items;
    for (int row = block.first_row; row <= block.last_row; ++row) {
        // sheet.cells is searched as an ordered container keyed by (row, column): lower_bound
        // finds the row's first cell at or after the block's first column, and the loop stops at
        // the next row or past the last column.
        auto it = f.sheet.cells.lower_bound({row, block.first_col});
        for (; it != f.sheet.cells.end() && it->first.first == row &&
               it->first.second <= block.last_col;
             ++it) {
            items.push_back({row, it->first.second, &it->second});
        }
    }
    // Merged cells whose top-left cell lies above or left of the page still show their
    // fill and text on it.
    for (const ooxml::CellRange* m : merges) {
        // The top-left cell of such a merge lies outside the block, so the row loop above never
        // added it and it appears only once in items.
        if (m->first_row < block.first_row || m->first_col < block.first_col) {
            const auto it = f.sheet.cells.find({m->first_row, m->first_col});
            if (it != f.sheet.cells.end()) {
                items.push_back({m->first_row, m->first_col, &it->second});
            }
        }
    }

    // Fills.
    p_.setPen(Qt::NoPen);
    for (const Item& item : items) {
        const CellFormat& format = styles_.format(item.cell->style);
        if (!format.fill.isValid()) {
            continue;
        }
        // A merge is filled as one rectangle by its top-left cell; every other cell of the merge
        // is skipped, so the fill is painted once.
        const ooxml::CellRange* m = page_merge_of(item.row, item.col);
        if (m && (m->first_row != item.row || m->first_col != item.col)) {
            continue;
        }
        const QRectF r = f.map(
            f.geometry.rect(m ? *m : ooxml::CellRange{item.row, item.col, item.row, item.col}));
        p_.fillRect(r, format.fill);
    }
    // Gridlines are drawn after the fills and before the borders, so fills never hide them and
    // borders cover them.
    if (f.sheet.page.print_gridlines) {
        p_.setPen(QPen(QColor(192, 192, 192), 0.5 * dpp_));
        // Going to last_row + 1 draws the bottom edge too, because row_top of the next row is the
        // last row's bottom; the column loop does the same for the right edge.
        for (int row = block.first_row; row <= block.last_row + 1; ++row) {
            const double y = f.map(QPointF(0, f.geometry.row_top(row))).y();
            p_.drawLine(QPointF(f.block.left(), y), QPointF(f.block.right(), y));
        }
        for (int col = block.first_col; col <= block.last_col + 1; ++col) {
            const double x = f.map(QPointF(f.geometry.col_left(col), 0)).x();
            p_.drawLine(QPointF(x, f.block.top()), QPointF(x, f.block.bottom()));
        }
    }
    // Borders: a merged range shows the borders of its outer cells only.
    for (const Item& item : items) {
        const CellFormat& format = styles_.format(item.cell->style);
        if (format.left.style.isEmpty() && format.right.style.isEmpty() &&
            format.top.style.isEmpty() && format.bottom.style.isEmpty()) {
            continue;
        }
        const ooxml::CellRange* m = page_merge_of(item.row, item.col);
        // Borders use each cell's own rectangle, not the merge's, so a merge's outline is built
        // from the outer sides of its edge cells and inner sides are dropped.
        const QRectF r = f.map(f.geometry.rect({item.row, item.col, item.row, item.col}));
        if (!format.left.style.isEmpty() && (!m || item.col == m->first_col)) {
            draw_border_line(format.left, r.topLeft(), r.bottomLeft(), f.zoom);
        }
        if (!format.right.style.isEmpty() && (!m || item.col == m->last_col)) {
            draw_border_line(format.right, r.topRight(), r.bottomRight(), f.zoom);
        }
        if (!format.top.style.isEmpty() && (!m || item.row == m->first_row)) {
            draw_border_line(format.top, r.topLeft(), r.topRight(), f.zoom);
        }
        if (!format.bottom.style.isEmpty() && (!m || item.row == m->last_row)) {
            draw_border_line(format.bottom, r.bottomLeft(), r.bottomRight(), f.zoom);
        }
    }
    // Texts.
    for (const Item& item : items) {
        if (item.cell->text.isEmpty()) {
            continue;
        }
        const ooxml::CellRange* m = page_merge_of(item.row, item.col);
        // Only a merge's top-left cell carries its text, laid out in the whole merge rectangle.
        if (m && (m->first_row != item.row || m->first_col != item.col)) {
            continue;
        }
        const CellFormat& format = styles_.format(item.cell->style);
        const QRectF rect =
            f.geometry.rect(m ? *m : ooxml::CellRange{item.row, item.col, item.row, item.col});
        QRectF clip = rect;
        // Only unmerged text that neither wraps nor shrinks may run on; numbers are always clipped
        // to their own cell.
        if (!m && !format.wrap && !format.shrink && !item.cell->number) {
            // Text too long for its cell runs on over empty neighbours, on the side its
            // alignment points to.
            const QString h = format.horizontal;
            const bool right = h == QLatin1String("right");
            const bool center =
                h == QLatin1String("center") || h == QLatin1String("centerContinuous");
            const auto empty = [&](int col) {
                const auto it = f.sheet.cells.find({item.row, col});
                return (it == f.sheet.cells.end() || it->second.text.isEmpty()) &&
                       !page_merge_of(item.row, col);
            };
            // Example: text in C with D and E empty and F filled; the loop sets the right edge to
            // col_left(E), then col_left(F), and stops at F, so the text may cover D and E. Left,
            // general and centred text grow rightward, never past the page's last column.
            if (!right) {
                for (int col = item.col + 1; col <= f.page.cells.last_col && empty(col); ++col) {
                    clip.setRight(f.geometry.col_left(col + 1));
                }
            }
            if (right || center) {
                for (int col = item.col - 1; col >= f.page.cells.first_col && empty(col); --col) {
                    clip.setLeft(f.geometry.col_left(col));
                }
            }
        }
        draw_text(f, item.row, item.col, *item.cell, rect, clip);
    }
}

// The pen width scales with the zoom but never falls below 0.1 pt; the square cap extends each end
// by half the width so that meeting borders close their corners.
void PagePainter::draw_border_line(const LineSpec& line, QPointF a, QPointF b, double zoom) {
    const LineLook look = look_of(line.style);
    QPen pen(or_black(line.color), std::max(look.width * zoom, 0.1) * dpp_, look.style,
             Qt::SquareCap);
    p_.setPen(pen);
    if (!look.twice) {
        p_.drawLine(a, b);
        return;
    }
    const QPointF along = b - a;
    const double len = std::hypot(along.x(), along.y());
    // A zero-length double line has no direction to offset along, so nothing is drawn.
    if (len <= 0) {
        return;
    }
    // Unit normal of the line: for a horizontal line along (100, 0) it is (0, 1), so the two
    // strokes lie 0.75 pt × zoom above and below it.
    const QPointF normal(-along.y() / len, along.x() / len);
    const QPointF shift = normal * (0.75 * zoom * dpp_);
    p_.drawLine(a - shift, b - shift);
    p_.drawLine(a + shift, b + shift);
}

void PagePainter::draw_text(const Frame& f, int, int, const CellText& cell, const QRectF& rect,
                            const QRectF& clip) {
    const CellFormat& format = styles_.format(cell.style);
    const FontSpec& spec = styles_.font_of(format);
    const QRectF box = f.map(rect);
    const double mx = TEXT_MARGIN_X * f.zoom * dpp_;
    const double my = TEXT_MARGIN_Y * f.zoom * dpp_;
    // format.indent counts indent levels; each level is indent_width_ points at 100 %.
    const double indent = format.indent * indent_width_ * f.zoom * dpp_;
    const QRectF inner = box.adjusted(mx, my, -mx, -my);
    // A cell too small to leave room inside its margins shows no text.
    if (inner.width() <= 0 || inner.height() <= 0) {
        return;
    }
    QFont font = page_font(spec, spec.size * f.zoom);
    QString text = cell.text;
    // Justified or distributed alignment, horizontal or vertical, wraps the text just as the wrap
    // flag does.
    const bool wrap = format.wrap || format.horizontal == QLatin1String("justify") ||
                      format.horizontal == QLatin1String("distributed") ||
                      format.vertical == QLatin1String("justify") ||
                      format.vertical == QLatin1String("distributed");
    if (!wrap) {
        // Without wrapping, line breaks become spaces so that the text stays on one line.
        text.replace(u'\n', u' ');
    }
    // Shrinking only ever reduces the size. Example: text 120 units wide with 100 units of room
    // scales the font to 100/120 of its size.
    if (format.shrink && !wrap) {
        const QFontMetricsF metrics(font, p_.device());
        const double width = metrics.horizontalAdvance(text);
        if (width > inner.width() - indent && width > 0) {
            font.setPointSizeF(font.pointSizeF() * (inner.width() - indent) / width);
        }
    }
    const QFontMetricsF metrics(font, p_.device());

    // Lines and their widths.
    std::vector<std::pair<QString, double>> lines;
    if (wrap) {
        // A width of at least one unit keeps the layout from working with zero or negative room.
        const double width = std::max(inner.width() - indent, 1.0);
        for (const QString& para : text.split(u'\n')) {
            QTextLayout layout(para, font, p_.device());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                const QString part = para.mid(line.textStart(), line.textLength());
                // Widths are measured without leading or trailing blanks, matching the trimmed
                // text drawn below, so blanks at a wrap point do not push right or centred lines
                // aside.
                lines.emplace_back(part, metrics.horizontalAdvance(part.trimmed()));
            }
            layout.endLayout();
            // An empty paragraph, such as one between two newlines, is given an empty line so the
            // blank row keeps its height.
            if (para.isEmpty()) {
                lines.emplace_back(QString(), 0.0);
            }
        }
    } else {
        lines.emplace_back(text, metrics.horizontalAdvance(text));
    }
    const double line_height = metrics.ascent() + metrics.descent();
    const double spacing = metrics.lineSpacing();
    // The first line counts its own height and each further line one line spacing. Example: ascent
    // 8, descent 2, spacing 12 and three lines give 10 + 24 = 34.
    const double block_height = line_height + spacing * (static_cast<double>(lines.size()) - 1);
    double y;
    const QString& v = format.vertical;
    if (v == QLatin1String("top")) {
        y = inner.top();
    } else if (v == QLatin1String("center") || v == QLatin1String("justify") ||
               v == QLatin1String("distributed")) {
        y = inner.center().y() - block_height / 2;
    } else {
        // Any other vertical value, empty included, aligns the block to the cell's bottom.
        y = inner.bottom() - block_height;
    }

    QString h = format.horizontal;
    // General alignment puts numbers on the right and text on the left.
    if (h.isEmpty() || h == QLatin1String("general")) {
        h = cell.number ? QStringLiteral("right") : QStringLiteral("left");
    }
    p_.save();
    // The clip is the cell, the merge or the run-on range, cut to the page block so text never
    // leaves the page's cells.
    p_.setClipRect(f.map(clip).intersected(f.block));
    p_.setFont(font);
    p_.setPen(or_black(styles_.font_of(format).color));
    for (const auto& [line, width] : lines) {
        double x;
        // Distributed text is centred line by line, not spread across the cell; justify and any
        // other unlisted value fall to the left branch.
        if (h == QLatin1String("center") || h == QLatin1String("centerContinuous") ||
            h == QLatin1String("distributed")) {
            x = inner.center().x() - width / 2;
        } else if (h == QLatin1String("right")) {
            x = inner.right() - indent - width;
        } else {
            x = inner.left() + indent;
        }
        // A centred text wider than its cell overflows on both sides; a left one only to
        // the right.
        p_.drawText(QPointF(x, y + metrics.ascent()), line.trimmed());
        y += spacing;
    }
    p_.restore();
}

void PagePainter::draw_header_footer(const HeaderFooterLine& line, const SheetPages& layout,
                                     bool top) {
    if (line.empty()) {
        return;
    }
    // The three parts line up with the print body's edges: left starts at its left, right ends at
    // its right, and centre is centred between them.
    const double left = layout.body.left() * dpp_;
    const double right = (layout.body.right()) * dpp_;
    for (int which = 0; which < 3; ++which) {
        const HeaderFooterText& part = which == 0   ? line.left
                                       : which == 1 ? line.center
                                                    : line.right;
        if (part.text.isEmpty()) {
            continue;
        }
        // Each part uses the book's default font, with the part's own face if it names one, its
        // bold and italic flags, and its own size, unaffected by the sheet's zoom.
        FontSpec spec = styles_.default_font;
        if (!part.font.isEmpty()) {
            spec.name = part.font;
        }
        spec.bold = part.bold;
        spec.italic = part.italic;
        const QFont font = page_font(spec, part.size);
        const QFontMetricsF metrics(font, p_.device());
        const QStringList rows = part.text.split(u'\n');
        const double height = metrics.ascent() + metrics.descent() +
                              metrics.lineSpacing() * (static_cast<double>(rows.size()) - 1);
        // A header's first row starts header_margin below the paper's top; a footer's last row
        // ends footer_margin above the bottom, so several rows grow upward from it.
        double y = top ? layout.header_margin * dpp_
                       : (layout.paper.height() - layout.footer_margin) * dpp_ - height;
        p_.setFont(font);
        p_.setPen(Qt::black);
        for (const QString& row : rows) {
            const double width = metrics.horizontalAdvance(row);
            const double x = which == 0   ? left
                             : which == 1 ? (left + right - width) / 2
                                          : right - width;
            p_.drawText(QPointF(x, y + metrics.ascent()), row);
            y += metrics.lineSpacing();
        }
    }
}

}  // namespace pdf
