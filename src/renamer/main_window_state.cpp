// The rename window's section of a project file, clearing for a new project, and closing.

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>

#include "base/confined_path.h"
#include "base/path_text.h"
#include "renamer/elided_label.h"
#include "renamer/file_list_widget.h"
#include "renamer/main_window.h"
#include "renamer/name_sanitize.h"
#include "renamer/preview_label.h"
#include "renamer/rename_row.h"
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

// path, cleaned, is root or lies below it (the folder need not exist yet).
bool lies_within(const QString& path, const QString& root) {
    const QString p = pt::same_path_key(path);
    const QString r = pt::same_path_key(root);
    return p == r || p.startsWith(r + QDir::separator()) || p.startsWith(r + QLatin1Char('/'));
}

// A project file can be written by anyone: an entry may only act on a photo (by its
// name, a regular file) inside the top folder, and move it only within that folder.
std::optional<PendingEntry> entry_from(const json& item, const QString& root) {
    if (!item.is_object()) {
        return std::nullopt;
    }
    const std::optional<QString> path = string_at(item, "path");
    if (!path || path->isEmpty() || path->contains(QChar(0)) || !QDir::isAbsolutePath(*path) ||
        !is_photo_name(pt::file_name(*path)) || !is_regular_file(*path) ||
        !lies_within(pt::absolute(*path), root) || !is_within(*path, root)) {
        return std::nullopt;
    }
    PendingEntry e;
    e.path = pt::absolute(*path);
    // The on-disk name and extension are those of the path; saved copies cannot differ.
    std::tie(e.orig_stem, e.ext) = split_name(pt::file_name(e.path));
    // Cleaned as typed names are, so that a name from a file never leaves its folder.
    const QString stem = sanitize_filename(string_at(item, "stem").value_or(QString()));
    e.stem = stem.isEmpty() || !name_fits(stem + e.ext) ? e.orig_stem : stem;
    e.delete_ = bool_at(item, "delete");
    // A move into the folder the photo already lies in is no move.
    if (const std::optional<QString> move = string_at(item, "move");
        move && !move->isEmpty() && QDir::isAbsolutePath(*move) &&
        pt::same_path_key(*move) != pt::same_path_key(pt::parent(e.path))) {
        if (move->contains(QChar(0)) || !lies_within(pt::absolute(*move), root) ||
            !base::is_within(root, *move)) {
            return std::nullopt;
        }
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
    json pending = json::array();
    for (const auto& [key, e] : session_.pending()) {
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
    const RenameRow* current = row_at(current_row());
    json state = json::object();
    state["root_dir"] = text_or_null(root_dir());
    state["directory"] = text_or_null(directory());
    state["sort_index"] = session_.sort_index();
    state["current"] = current ? current->on_disk_name().toStdString() : std::string();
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
    // A commit cut short in this tree is settled first: the saved entries name photos as
    // they were before that commit, and those left where they were stay valid.
    recover_interrupted(root);
    QString shown = root;
    if (const std::optional<QString> dir = string_at(state, "directory");
        dir && !dir->isEmpty() && QFileInfo(*dir).isDir() && is_within(pt::absolute(*dir), root)) {
        shown = pt::absolute(*dir);
    }

    std::vector<PendingEntry> entries;
    int dropped = 0;
    if (const auto it = state.find("pending"); it != state.end() && it->is_array()) {
        for (const json& item : *it) {
            if (const std::optional<PendingEntry> e = entry_from(item, root)) {
                entries.push_back(*e);
            } else {
                ++dropped;
            }
        }
    }
    std::optional<int> sort_index;
    if (const auto it = state.find("sort_index"); it != state.end() && it->is_number_integer()) {
        const auto index = it->get<long long>();
        if (index >= 0 && index <= 3) {
            sort_index = static_cast<int>(index);
        }
    }
    const QString status = dropped > 0 ? QStringLiteral(
                                             "変更予定 %1 件は読み込みませんでした"
                                             "(写真が見つからない、またはフォルダの外の指定)")
                                             .arg(dropped)
                                       : QString();
    // The listing that follows sorts, and shows the folder with status.
    session_.restore(root, shown, entries, sort_index,
                     string_at(state, "current").value_or(QString()), status);
    return true;
}

void MainWindow::clear_all() {
    session_.clear();
    path_label_->set_full_text(QStringLiteral("―"));
    preview_->show_text(QStringLiteral("フォルダを開いてください"));
    rename_edit_->clear();
    rename_edit_->setEnabled(true);
    ext_label_->clear();
    info_label_->set_full_text(QStringLiteral("―"));
    statusBar()->showMessage(QStringLiteral("フォルダを開いてください"));
    list_->setFocus();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (busy_) {
        event->ignore();  // a commit is running; it ends at its next safe point
        return;
    }
    if (pending_count() == 0 || confirm_discard()) {
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace renamer
