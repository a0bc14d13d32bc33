#pragma once

#include <array>

namespace settings_store {

inline constexpr const char* SETTINGS_FILENAME = "カナミル設定.ini";

// Where the predecessor product kept its settings; read once, on the very first run.
inline constexpr const char* OLD_SETTINGS_FILENAME = "トワセン設定.ini";
inline constexpr const char* OLD_APPDATA_DIRNAME = "Towasen";
inline constexpr const char* OLD_REG_ORG = "Towasen";
inline constexpr const char* OLD_REG_APP = "Towasen";

// Keys never taken over from the predecessor.
inline constexpr std::array<const char*, 1> OBSOLETE_KEYS{"restore_on_start"};
// Keys taken over only when they still name an existing folder.
inline constexpr std::array<const char*, 2> PATH_KEYS{"last_root", "last_output_dir"};

// Long side of an embedded picture in pixels, ascending.
inline constexpr std::array<int, 4> PX_CHOICES{200, 800, 1600, 3200};

inline constexpr std::array<const char*, 3> PHOTO_VIEW_MODES{"thumb", "list", "page"};
inline constexpr const char* PHOTO_VIEW_DEFAULT = "thumb";

}  // namespace settings_store
