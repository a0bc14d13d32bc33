/*
 * Turns a photo and a slot into a two-cell picture anchor in EMU, and embeds pictures through it.
 * fit_box scales the photo into the layout's cell box while keeping its aspect ratio.
 * anchor_of_size centres the scaled photo in that box, then walks the sheet's real row heights and
 * column widths to find the cell and offset where its far corner lands. anchor_of first reads the
 * image size from the file; add_embedded_image passes the anchor and the picture data to the
 * worksheet.
 */
#include "core/picture_placement.h"

#include <algorithm>
#include <tuple>

#include "base/error.h"

namespace photobook_core {

namespace {

// The last 0-based row and column a sheet can have; a walk never goes beyond them.
constexpr int LAST_ROW0 = 1048575;
constexpr int LAST_COL0 = 16383;

// numerator / denominator rounded to the nearest whole number, ties to even, computed
// exactly so that a tie is recognised as one.
long long div_round_half_even(long long numerator, long long denominator) {
    // For the non-negative sizes used here, 7/2 gives q 3 and twice_rest 2, a tie with odd q, so
    // 4; 5/2 is also a tie but stays 2.
    long long q = numerator / denominator;
    const long long twice_rest = 2 * (numerator % denominator);
    if (twice_rest > denominator || (twice_rest == denominator && (q % 2) != 0)) {
        ++q;
    }
    return q;
}

// Steps over cells of the given sizes; a size of 0 uses no distance, so the walk never
// ends inside a hidden row or column.
template <typename SizeOf>
std::pair<int, long long> walk(int start, long long distance, int last, SizeOf size_of) {
    // Negative starts and distances are clamped to 0. Example: rows of 100, 0 and 100 with
    // distance 150 pass row 0 (50 left), skip the hidden row and return {2, 50}.
    int index = std::max(start, 0);
    long long remaining = std::max(distance, 0LL);
    while (index < last) {
        const long long size = size_of(index);
        if (size > 0) {
            if (remaining < size) {
                return {index, remaining};
            }
            remaining -= size;
        }
        ++index;
    }
    return {last, remaining};
}

}  // namespace

std::pair<long long, long long> fit_box(int iw, int ih, const SheetLayout& layout) {
    if (iw <= 0 || ih <= 0) {
        throw base::Error(QStringLiteral("写真の大きさが正しくありません（%1 × %2）。")
                              .arg(QString::number(iw), QString::number(ih)));
    }
    long long cx = layout.cell_w;
    // Fill the width first and fall back to the full height if that is too tall: cell 1000×600 and
    // photo 400×300 give cy 750, so the result is 800×600.
    long long cy = div_round_half_even(cx * ih, iw);
    if (cy > layout.cell_h) {
        cy = layout.cell_h;
        cx = div_round_half_even(cy * iw, ih);
    }
    return {cx, cy};
}

std::pair<int, long long> walk_rows(const ooxml::Worksheet& ws, int from_row0,
                                    long long distance_emu) {
    // row_height_emu is given the 1-based row number.
    return walk(from_row0, distance_emu, LAST_ROW0,
                [&ws](int row0) { return row_height_emu(ws, row0 + 1); });
}

std::pair<int, long long> walk_cols(const ooxml::Worksheet& ws, int from_col0,
                                    long long distance_emu) {
    // The size rule is read once, not for every column walked.
    const CellSizeRule rule = cell_size_rule(ws);
    return walk(from_col0, distance_emu, LAST_COL0,
                [&](int col0) { return col_width_emu(ws, rule, col0 + 1); });
}

PictureAnchor anchor_of(const ooxml::Worksheet& ws, const SheetLayout& layout, const Slot& slot,
                        int row_shift, const QString& src_path, bool apply_exif) {
    return anchor_of_size(ws, layout, slot, row_shift, src_path, image_size(src_path, apply_exif));
}

PictureAnchor anchor_of_size(const ooxml::Worksheet& ws, const SheetLayout& layout,
                             const Slot& slot, int row_shift, const QString& src_path,
                             std::pair<int, int> size) {
    const auto [iw, ih] = size;
    const auto [cx, cy] = fit_box(iw, ih, layout);
    // Centring offsets. In the example above, coloff is (1000-800)/2 = 100.
    const long long rowoff = std::max(0LL, (layout.cell_h - cy) / 2);
    const long long coloff = std::max(0LL, (layout.cell_w - cx) / 2);

    PictureAnchor anchor;
    // Slot rows and columns are 1-based; the anchor's are 0-based and shifted down by row_shift.
    anchor.from_row = row_shift + slot.first_row - 1;
    anchor.from_col = slot.first_col - 1;
    anchor.from_rowoff = rowoff;
    anchor.from_coloff = coloff;
    // The end point is walked from the top-left cell using offset plus size, so hidden rows and
    // columns in between add no height or width.
    std::tie(anchor.to_row, anchor.to_rowoff) = walk_rows(ws, anchor.from_row, rowoff + cy);
    std::tie(anchor.to_col, anchor.to_coloff) = walk_cols(ws, anchor.from_col, coloff + cx);
    anchor.cx = cx;
    anchor.cy = cy;
    anchor.target = src_path;
    return anchor;
}

void add_embedded_image(ooxml::Worksheet& ws, const PictureAnchor& item, int max_px) {
    // A negative max_px is clamped to 0, which means no shrinking.
    add_embedded_image(ws, item, prepare_picture(item.target, std::max(max_px, 0)));
}

void add_embedded_image(ooxml::Worksheet& ws, const PictureAnchor& item,
                        const PreparedPicture& picture) {
    ws.add_picture(picture.data, picture.extension, item);
}

}  // namespace photobook_core
