/*
 * Widget-free arithmetic for the photo grid: page-view column counts and cell sizes, the page
 * overlay's font size, the number shown while dragging, and how far a block of rows can move.
 */
#include "photobook_tab/page_layout.h"

#include <algorithm>

namespace photobook_tab {

// Kinds 1 to 4 put the whole page on one row. Larger kinds take the first of 4, 3 or 2 that
// divides them, else 4. For example 6 → 3, 10 → 2, 7 → 4. Zero or negative kinds count as 1.
int page_columns(int kind) {
    const int k = std::max(1, kind);
    if (k <= 4) {
        return k;
    }
    for (int across : {4, 3, 2}) {
        if (k % across == 0) {
            return across;
        }
    }
    return 4;
}

PageCell page_cell(int viewport_width, bool vscroll_visible, int cols, int spacing) {
    cols = std::max(1, cols);
    // 4 px is taken off for the frame, plus 2 more when the scroll bar shows. Example: width 800,
    // no scroll bar, 2 columns, spacing 4: (796 − 16) / 2 = 390; the icon is 342 × 256 and the
    // grid cell 390 × 312.
    const int width = viewport_width - 4 - (vscroll_visible ? 2 : 0);
    const int cell_w = std::max(90, (width - spacing * 2 * cols) / cols);
    const int icon_w = std::min(cell_w - 48, PAGE_THUMB_W);
    const int icon_h = icon_w * 3 / 4;
    return {QSize(icon_w, icon_h), QSize(cell_w, PAGE_BAND + icon_h + 24 + spacing * 2)};
}

int page_overlay_pixel_size(int width, int height) {
    // The smallest of 26 % of the height, 8.5 % of the width and 58, but at least 18.
    const int by_height = static_cast<int>(height * 0.26);
    const int by_width = static_cast<int>(width * 0.085);
    return std::max(18, std::min({by_height, by_width, 58}));
}

// Dragged rows ahead of position leave the list first. Example: position 5, dragged {1, 2, 7},
// count 10: 2 are ahead, so insert is 3, last is 7, and the result is 4.
int drop_number(int position, const std::vector<int>& dragged_rows, int count) {
    const int before = static_cast<int>(std::count_if(dragged_rows.begin(), dragged_rows.end(),
                                                      [&](int r) { return r < position; }));
    const int insert = position - before;
    const int last = std::max(0, count - static_cast<int>(dragged_rows.size()));
    return std::max(0, std::min(insert, last)) + 1;
}

// An overshoot is either cut back to the edge (clamp) or refused. Example: first 1, last 3, count
// 5, delta −3: clamped to −1, else none; a delta that ends up 0 also gives none.
std::optional<int> block_move_delta(int first, int last, int count, int delta, bool clamp) {
    if (first + delta < 0) {
        if (!clamp) {
            return std::nullopt;
        }
        delta = -first;
    }
    if (last + delta > count - 1) {
        if (!clamp) {
            return std::nullopt;
        }
        delta = count - 1 - last;
    }
    if (delta == 0) {
        return std::nullopt;
    }
    return delta;
}

}  // namespace photobook_tab
