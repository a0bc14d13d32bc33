#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

// Finding the top folders a project names that are not there, and moving every stored
// path from such a folder to the one the user chose instead.
namespace project_store {

// How the system that opens a project writes paths. A project may come from the other
// kind of system: its stored paths are then moved into the chosen folder with this
// system's separators (see remap_root).
enum class PathStyle { Windows, Posix };
PathStyle native_style();

// Stored paths may come from either kind of system: "\" and "/" both separate.
bool is_separator(QChar c);
QString trim_trailing_separators(QString path);

// The key under which relinking compares stored paths, whichever system wrote them: every
// "/" made "\" and the text lower-cased character by character, so that it keeps its
// length and a prefix of it matches a prefix of the original. Only for relinking: inside
// the program folders are compared by base::path_text::same_path_key, which keeps letter
// case where the file system does.
QString relink_key(const QString& path);

// path cleaned as a folder of the given style (Windows: "/" made "\", repeated separators
// collapsed except a leading UNC "\\", "." and ".." resolved; POSIX: the same with "/"),
// without trailing separators; path unchanged when nothing would be left.
QString clean_folder(const QString& path, PathStyle style);

// True for a path written on Windows: it holds a backslash or starts with a drive letter.
bool windows_shaped(const QString& path);

// The top folders of ROOT_KEYS that are non-empty texts and no existing folder, without
// repeats (compared by relink_key), the photobook tab's first.
QStringList missing_roots(const nlohmann::ordered_json& data);

// A copy of data in which every text (value or object key) at or below old is moved to
// the same place below new_root. Stored separators below old are kept, unless old was
// written by the other kind of system: then they become this system's separators.
nlohmann::ordered_json remap_root(const nlohmann::ordered_json& data, const QString& old,
                                  const QString& new_root);
nlohmann::ordered_json remap_root(const nlohmann::ordered_json& data, const QString& old,
                                  const QString& new_root, PathStyle style);

// value with every text and every object key passed through swap_head.
nlohmann::ordered_json swap_paths(const nlohmann::ordered_json& value, const QString& old_key,
                                  const QString& new_root,
                                  std::optional<QChar> rest_separator = std::nullopt);

// text with its leading folder old (given as old_key) replaced by new_root; unchanged when
// text does not start with that folder as a whole path component. rest_separator, when
// given, is the separator every separator after the folder becomes.
QString swap_head(const QString& text, const QString& old_key, const QString& new_root,
                  std::optional<QChar> rest_separator = std::nullopt);

}  // namespace project_store
