#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

// Path and state rules of the project commands that need no window.
namespace app {

// The last path component with trailing separators ignored ("\" and "/" both separate);
// empty for a root such as "/", "D:" or "D:\".
QString last_component(const QString& path);

// Where "プロジェクトを保存..." starts: the current project when there is one, else a
// file named after the first non-empty folder of book_root, rename_root, fallback, beside
// that folder (inside it when it has no containing folder).
QString proposed_project_path(const QString& current, const QString& book_root,
                              const QString& rename_root, const QString& fallback);

// path with ".qnvl" appended unless it already ends in it, in any letter case.
QString with_project_ext(const QString& path);

// The project data without what the cursor alone changes ("current" of the rename
// section, "current_row" of the photobook section).
nlohmann::ordered_json comparable(nlohmann::ordered_json data);

// The sections of a project that are there but not JSON objects: the file is damaged.
QStringList damaged_sections(const nlohmann::ordered_json& data);

// Whether a section holds work to restore: an object whose top folder is a non-empty text.
bool section_has_work(const nlohmann::ordered_json& data, const char* section,
                      const char* root_key);

// The project's top folders (the photobook's "root", the rename tab's "root_dir") and every
// text at or below one of them, keys included, written plainly by base::path_text::clean:
// a folder stored as "D:\現場A\.\" is 現場A when it is asked for, relinked and shown.
// Other texts (titles, captions, names) stay as they are.
nlohmann::ordered_json clean_stored_paths(const nlohmann::ordered_json& data);

// Where the project dialogs start: the last project's folder when it still exists, else
// the documents folder.
QString project_dialog_dir(const QString& last_project_dir, const QString& documents);

}  // namespace app
