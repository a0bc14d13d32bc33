#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <functional>

#include "pdf/header_footer.h"
#include "pdf/page_layout.h"
#include "pdf/sheet_model.h"

namespace pdf {

// A picture as it is to be drawn: its pixels and its rectangle in sheet points.
struct PlacedPicture {
    QImage image;  // null: the picture could not be read, an empty frame is drawn
    QRectF rect;
};

// Gives the pixels of a sheet's picture i for the rectangle (sheet points) it is about to
// be drawn in at the given zoom.
using PictureFn = std::function<PlacedPicture(int index, QRectF anchor, double zoom)>;

// Draws pages of a sheet on a painter whose device measures dots_per_point device units
// to the point, in the order spreadsheet applications print: fills, borders, texts, then
// the pictures of the drawing above them.
class PagePainter {
  public:
    // indent_width: the points of one indent level at 100 %.
    PagePainter(QPainter& painter, double dots_per_point, const StyleSheet& styles,
                double indent_width);

    void draw(const SheetModel& sheet, const SheetGeometry& geometry, const SheetPages& layout,
              const SheetPage& page, const PictureFn& picture, const HeaderFooterLine& header,
              const HeaderFooterLine& footer);

  private:
    struct Frame;
    void draw_cells(const Frame& f);
    void draw_text(const Frame& f, int row, int col, const CellText& cell, const QRectF& rect,
                   const QRectF& clip);
    void draw_border_line(const LineSpec& line, QPointF a, QPointF b, double zoom);
    void draw_header_footer(const HeaderFooterLine& line, const SheetPages& layout, bool top);

    QPainter& p_;
    double dpp_;
    const StyleSheet& styles_;
    double indent_width_;
};

}  // namespace pdf
