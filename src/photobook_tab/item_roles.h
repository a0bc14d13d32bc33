#pragma once

#include <Qt>

namespace photobook_tab {

// Per-item data of the folder table and the photo grid.
inline constexpr int PATH_ROLE = Qt::UserRole;
inline constexpr int CAPTION_ROLE = Qt::UserRole + 1;
// List view only: the capture date-time and data size column texts.
inline constexpr int DATE_ROLE = Qt::UserRole + 2;
inline constexpr int SIZE_ROLE = Qt::UserRole + 3;
// Photo grid: the photo's 1-based place in the grid, which its badge shows.
inline constexpr int NUMBER_ROLE = Qt::UserRole + 4;

}  // namespace photobook_tab
