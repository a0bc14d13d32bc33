/*
 * Path and JSON helpers behind the project commands. They propose a save path from the open
 * folders, add the project extension, strip selection members before states are compared, find
 * damaged sections, tell whether a section names a root folder, clean stored paths that lie under
 * those roots, and choose the folder a file dialog starts in. Both backslash and slash count as
 * separators throughout.
 */
#include "app/project_paths.h"

#include <QFileInfo>

#include "base/path_text.h"
#include "project_store/json_object.h"
#include "project_store/project_file.h"
#include "project_store/relink.h"

namespace app {

using project_store::is_separator;
using project_store::trim_trailing_separators;

namespace {

bool is_drive(const QString& path) {
    // Only a letter and a colon, such as "D:"; "D:\" is not matched here.
    return path.size() == 2 && path[0].isLetter() && path[1] == u':';
}

qsizetype last_separator(const QString& path) {
    // Whichever separator comes last; -1 when the text has none.
    return std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
}

}  // namespace

// Trailing separators are trimmed first; a bare drive such as "D:" gives an empty name, and text
// with no separator is returned whole.
QString last_component(const QString& path) {
    const QString trimmed = trim_trailing_separators(path);
    if (is_drive(trimmed)) {
        return {};
    }
    return trimmed.mid(last_separator(trimmed) + 1);
}

QString proposed_project_path(const QString& current, const QString& book_root,
                              const QString& rename_root, const QString& fallback) {
    // An existing project path always wins.
    if (!current.isEmpty()) {
        return current;
    }
    const QString base =
        !book_root.isEmpty() ? book_root : (!rename_root.isEmpty() ? rename_root : fallback);
    const QString ext = QString::fromUtf8(project_store::PROJECT_EXT);
    const QString trimmed = trim_trailing_separators(base);
    const QString name = last_component(base);
    const qsizetype cut = last_separator(trimmed);
    // Example: base "photos" has no separator, so the result is "photos/photos" plus the
    // extension; an empty name uses the default project name instead.
    if (name.isEmpty() || cut < 0) {
        // A root, or a bare name: the file goes into base itself.
        const QString file = (name.isEmpty() ? QStringLiteral("写真帳プロジェクト") : name) + ext;
        // An empty base yields the bare file name; a base already ending in a separator gets the
        // file name appended directly.
        if (base.isEmpty() || is_separator(base.back())) {
            return base + file;
        }
        // The separator matches the base: backslash if it contains one, otherwise slash.
        return base + (base.contains(u'\\') ? u'\\' : u'/') + file;
    }
    // Keeps the folder's own separator, so "D:\現場A" proposes "D:\現場A.qnvl".
    return trimmed.left(cut + 1) + name + ext;
}

QString with_project_ext(const QString& path) {
    const QString ext = QString::fromUtf8(project_store::PROJECT_EXT);
    // An extension already present in any letter case is kept, so "a.QNVL" gains no second one.
    return path.endsWith(ext, Qt::CaseInsensitive) ? path : path + ext;
}

// Drops the rename "current" and photobook "current_row" members; data that is not an object comes
// back unchanged.
nlohmann::ordered_json comparable(nlohmann::ordered_json data) {
    if (!data.is_object()) {
        return data;
    }
    if (auto rename = data.find("rename"); rename != data.end() && rename->is_object()) {
        rename->erase("current");
    }
    if (auto book = data.find("photobook"); book != data.end() && book->is_object()) {
        book->erase("current_row");
    }
    return data;
}

QStringList damaged_sections(const nlohmann::ordered_json& data) {
    QStringList damaged;
    if (!data.is_object()) {
        return damaged;
    }
    for (const char* key : {"rename", "photobook"}) {
        const auto it = data.find(key);
        // An absent or null section is not damaged; only a present value of another type is.
        if (it != data.end() && !it->is_null() && !it->is_object()) {
            damaged << QString::fromUtf8(key);
        }
    }
    return damaged;
}

bool section_has_work(const nlohmann::ordered_json& data, const char* section,
                      const char* root_key) {
    if (!data.is_object()) {
        return false;
    }
    const auto it = data.find(section);
    if (it == data.end() || !it->is_object()) {
        return false;
    }
    const auto root = it->find(root_key);
    // Work means the root member is a non-empty string; any other type counts as none.
    return root != it->end() && root->is_string() && !root->get_ref<const std::string&>().empty();
}

namespace {

// A text cleaned when it is a path at or below one of the folders (their relink keys).
QString cleaned_if_below(const QString& text, const QStringList& folder_keys) {
    const QString cleaned = base::path_text::clean(text);
    // Text that cleaning leaves unchanged is returned as is.
    if (cleaned == text) {
        return text;
    }
    const QString key = project_store::relink_key(cleaned);
    for (const QString& folder : folder_keys) {
        // The key must equal the folder or continue after a backslash, so "C:\ab" is not taken as
        // below "C:\a"; a folder key ending in a backslash, such as a drive root, matches all keys
        // that start with it.
        if (key.startsWith(folder) && (key.size() == folder.size() || folder.endsWith(u'\\') ||
                                       key[folder.size()] == u'\\')) {
            return cleaned;
        }
    }
    return text;
}

nlohmann::ordered_json clean_below(const nlohmann::ordered_json& value,
                                   const QStringList& folder_keys) {
    // Walks the whole value: strings are cleaned in place, and arrays and objects are rebuilt
    // element by element, object member names included.
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get_ref<const std::string&>());
        const QString cleaned = cleaned_if_below(text, folder_keys);
        return cleaned == text ? value : nlohmann::ordered_json(cleaned.toStdString());
    }
    if (value.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& element : value) {
            out.push_back(clean_below(element, folder_keys));
        }
        return out;
    }
    if (value.is_object()) {
        project_store::ObjectBuilder out;
        for (const auto& [key, element] : value.items()) {
            out.set(cleaned_if_below(QString::fromStdString(key), folder_keys).toStdString(),
                    clean_below(element, folder_keys));
        }
        return out.take();
    }
    return value;
}

}  // namespace

nlohmann::ordered_json clean_stored_paths(const nlohmann::ordered_json& data) {
    if (!data.is_object()) {
        return data;
    }
    QStringList folder_keys;
    // Folder keys come from each section's root string, cleaned the same way as the texts they are
    // tested against.
    for (const auto& [section_key, root_key] : project_store::ROOT_KEYS) {
        const auto section = data.find(section_key);
        if (section == data.end() || !section->is_object()) {
            continue;
        }
        const auto root = section->find(root_key);
        if (root != section->end() && root->is_string() &&
            !root->get_ref<const std::string&>().empty()) {
            folder_keys << project_store::relink_key(base::path_text::clean(
                QString::fromStdString(root->get_ref<const std::string&>())));
        }
    }
    if (folder_keys.isEmpty()) {
        // With no root folders there is nothing to clean below, so data is returned unchanged.
        return data;
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, value] : data.items()) {
        // Only the tabs' sections hold paths.
        out[key] = key == "rename" || key == "photobook" ? clean_below(value, folder_keys) : value;
    }
    return out;
}

QString project_dialog_dir(const QString& last_project_dir, const QString& documents) {
    // A remembered folder that is no longer a directory falls back to documents.
    if (!last_project_dir.isEmpty() && QFileInfo(last_project_dir).isDir()) {
        return last_project_dir;
    }
    return documents;
}

}  // namespace app
