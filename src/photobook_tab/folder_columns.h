#pragma once

namespace photobook_tab {

// The columns of the folder table, one row per photo folder.
inline constexpr int COL_USE = 0;
inline constexpr int COL_FOLDER = 1;
inline constexpr int COL_KIND = 2;
inline constexpr int COL_MAJOR = 3;
inline constexpr int COL_MINOR = 4;
inline constexpr int COL_CAPTION = 5;
inline constexpr int COL_DATE = 6;
inline constexpr int COL_COUNT = 7;
inline constexpr int COL_COUNT_ALL = 8;

}  // namespace photobook_tab
