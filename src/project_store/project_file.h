#pragma once

#include <QString>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "base/error.h"

// The project file: one JSON object with "format", "rename" and "photobook".
namespace project_store {

inline constexpr int FORMAT_VERSION = 1;
inline constexpr const char* PROJECT_EXT = ".qnvl";
inline constexpr const char* PROJECT_FILTER = "写真帳プロジェクト (*.qnvl);;すべてのファイル (*.*)";
// Where a project names the top folder of a tab: (section, key), in the order examined.
inline constexpr std::array<std::pair<const char*, const char*>, 2> ROOT_KEYS{{
    {"photobook", "root"},
    {"rename", "root_dir"},
}};

// Deeper nesting than any project the program writes; such a file is refused on reading
// rather than walked recursively.
inline constexpr int MAX_DEPTH = 256;

// The per-user base folder (APPDATA when set and not empty, else home) joined with
// "Kanamiru". Only a start folder for the project dialogs; not created here.
QString settings_dir();

// The exact text save() writes for data: UTF-8, one blank of indentation per level,
// members in insertion order, non-ASCII as is, no final line break.
std::string encode(const nlohmann::ordered_json& data);

// Writes data to path through base::write_file_replacing (a uniquely named work file in
// the same folder, put in place in one step); makes the folder when it is missing. Throws
// base::Error with the system's message; an existing file at path is then left as it was.
void save(const QString& path, const nlohmann::ordered_json& data);

// The file's top-level object, or nothing when the file cannot be read, starts with a
// byte-order mark, is not UTF-8, is not JSON or holds something other than an object.
std::optional<nlohmann::ordered_json> load(const QString& path);

}  // namespace project_store
