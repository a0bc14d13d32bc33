#pragma once

#include <QSize>
#include <optional>
#include <vector>

// The arithmetic of the photo grid, apart from any widget, so it can be checked in tables.
namespace photobook_tab {

inline constexpr int THUMB_W = 160;
inline constexpr int THUMB_H = 120;
inline constexpr int PAGE_THUMB_W = 480;
inline constexpr int PAGE_THUMB_H = 360;
// Free band of a page-view cell (half above the item, half below) that the page lines use.
inline constexpr int PAGE_BAND = 24;
inline constexpr int PAGE_CHECK_PAD = 24;

// Photos per visual row in page view for a form of kind photos per page.
int page_columns(int kind);

struct PageCell {
    QSize icon;  // icon size of a page-view item
    QSize grid;  // grid cell size of a page-view item
};

// The page-view cell for a viewport of the given width, so that a visual row holds cols items.
PageCell page_cell(int viewport_width, bool vscroll_visible, int cols, int spacing);

// Pixel size of the faint "N ページ" overlay over a page rectangle of width x height.
int page_overlay_pixel_size(int width, int height);

// The 1-based position that dragged rows (the rows being moved) would take when inserted
// before position, among count items.
int drop_number(int position, const std::vector<int>& dragged_rows, int count);

// The distance a block of rows first..last among count items really moves for a requested
// delta; none when it does not move at all.
std::optional<int> block_move_delta(int first, int last, int count, int delta, bool clamp);

}  // namespace photobook_tab
