// The rename window's section of a project file, clearing for a new project, and closing.

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QStatusBar>

#include "base/path_text.h"
#include "renamer/file_list_widget.h"
#include "renamer/main_window.h"
#include "renamer/name_sanitize.h"
#include "renamer/preview_label.h"
#include "renamer/row_data.h"

namespace renamer {

namespace pt = base::path_text;
using json = nlohmann::ordered_json;

namespace {

json text_or_null(const QString& text) {
    return text.isEmpty() ? json(nullptr) : json(text.toStdString());
}

// The string at key, or nothing when it is missing or of another type.
std::optional<QString> string_at(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

bool bool_at(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::optional<PendingEntry> entry_from(const json& item) {
    if (!item.is_object()) {
        return std::nullopt;
    }
    const std::optional<QString> path = string_at(item, "path");
    if (!path || path->isEmpty() || !QFileInfo(*path).isFile()) {
        return std::nullopt;
    }
    PendingEntry e;
    e.path = pt::absolute(*path);
    // The on-disk name and extension are those of the path; saved copies cannot differ.
    std::tie(e.orig_stem, e.ext) = split_name(pt::file_name(e.path));
    // Cleaned as typed names are, so that a name from a file never leaves its folder.
    const QString stem = sanitize_filename(string_at(item, "stem").value_or(QString()));
    e.stem = stem.isEmpty() ? e.orig_stem : stem;
    e.delete_ = bool_at(item, "delete");
    // A move into the folder the photo already lies in is no move.
    if (const std::optional<QString> move = string_at(item, "move");
        move && !move->isEmpty() && QDir::isAbsolutePath(*move) &&
        pt::same_path_key(*move) != pt::same_path_key(pt::parent(e.path))) {
        e.move = pt::absolute(*move);
    }
    if (const std::optional<QString> dt = string_at(item, "dt")) {
        e.dt = LocalDateTime::from_iso_text(*dt);
    }
    e.ftime = bool_at(item, "ftime");
    const bool pending =
        e.delete_ || !e.move.isEmpty() || e.stem != e.orig_stem || e.dt.has_value() || e.ftime;
    if (!pending) {
        return std::nullopt;
    }
    return e;
}

}  // namespace

nlohmann::ordered_json MainWindow::to_state() {
    for (int row = 0; row < list->count(); ++row) {
        _record_pending(list->item(row));
    }
    json pending = json::array();
    for (const auto& [key, e] : _pending) {
        json item = json::object();
        item["path"] = e.path.toStdString();
        item["stem"] = e.stem.toStdString();
        item["orig_stem"] = e.orig_stem.toStdString();
        item["ext"] = e.ext.toStdString();
        item["delete"] = e.delete_;
        item["move"] = text_or_null(e.move);
        item["dt"] = e.dt ? json(e.dt->iso_text().toStdString()) : json(nullptr);
        item["ftime"] = e.ftime;
        pending.push_back(std::move(item));
    }
    QListWidgetItem* current = list->currentItem();
    json state = json::object();
    state["root_dir"] = text_or_null(root_dir);
    state["directory"] = text_or_null(directory);
    state["sort_index"] = std::max(0, sort_combo->currentIndex());
    state["current"] = current ? on_disk_name(current).toStdString() : std::string();
    state["pending"] = std::move(pending);
    return state;
}

bool MainWindow::from_state(const nlohmann::ordered_json& state) {
    if (!state.is_object()) {
        return false;
    }
    const std::optional<QString> saved_root = string_at(state, "root_dir");
    if (!saved_root || saved_root->isEmpty() || !QFileInfo(*saved_root).isDir()) {
        return false;
    }
    const QString root = pt::absolute(*saved_root);
    QString shown = root;
    if (const std::optional<QString> dir = string_at(state, "directory");
        dir && !dir->isEmpty() && QFileInfo(*dir).isDir() && is_within(pt::absolute(*dir), root)) {
        shown = pt::absolute(*dir);
    }

    _pending.clear();
    _dt_cache.clear();
    if (const auto it = state.find("pending"); it != state.end() && it->is_array()) {
        for (const json& item : *it) {
            if (const std::optional<PendingEntry> e = entry_from(item)) {
                _pending.put(_pending_key(e->path), *e);
            }
        }
    }
    root_dir = root;
    directory = shown;
    if (const auto it = state.find("sort_index"); it != state.end() && it->is_number_integer()) {
        const auto index = it->get<long long>();
        if (index >= 0 && index <= 3) {
            // The listing below sorts.
            const QSignalBlocker quiet(sort_combo);
            sort_combo->setCurrentIndex(static_cast<int>(index));
        }
    }
    load_files(string_at(state, "current").value_or(QString()));
    return true;
}

void MainWindow::clear_all() {
    _pending.clear();
    _dt_cache.clear();
    root_dir.clear();
    directory.clear();
    list->clear();
    path_label->setText(QStringLiteral("―"));
    preview->show_text(QStringLiteral("フォルダを開いてください"));
    rename_edit->clear();
    rename_edit->setEnabled(true);
    ext_label->clear();
    info_label->setText(QStringLiteral("―"));
    {
        const QSignalBlocker quiet(sort_combo);
        sort_combo->setCurrentIndex(0);
    }
    statusBar()->showMessage(QStringLiteral("フォルダを開いてください"));
    list->setFocus();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (_pending_count() == 0 || _confirm_discard()) {
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace renamer
