// Walking the folder tree below the top folder, creating and deleting folders, and the
// pending moves and deletions of photos.

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStatusBar>

#include "base/path_text.h"
#include "core/photos.h"
#include "renamer/folder_chooser_dialog.h"
#include "renamer/main_window.h"
#include "renamer/name_input_dialog.h"
#include "renamer/name_sanitize.h"
#include "renamer/rename_row.h"
#include "settings_store/settings.h"

namespace renamer {

namespace pt = base::path_text;

namespace {

// Status text shared by every operation here that needs an open folder, shown when directory() or
// root_dir() is empty.
const QString NEED_FOLDER = QStringLiteral("先に「フォルダを開く」でフォルダを選んでください");

bool is_folder(const QString& path) {
    // The empty path is rejected before QFileInfo is built. QFileInfo::isDir follows symbolic
    // links, so a link to a directory also counts as a folder.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

}  // namespace

// Returns true at once when nothing is pending. Otherwise it asks, with pending_detail() in the
// text, and goes on only on Yes; No or closing the box keeps the pending changes and stops the
// caller.
bool MainWindow::confirm_discard() {
    if (session_.pending().empty()) {
        return true;
    }
    const auto answer = QMessageBox::question(
        this, QStringLiteral("未書き込みの変更"),
        QStringLiteral("未書き込みの変更が %1 あります。\n破棄して続けますか？"
                       "(「書き込み」を押すと反映できます)")
            .arg(pending_detail()));
    return answer == QMessageBox::Yes;
}

// The discard check comes before the dialog, so cancelling either step leaves the current folder
// and its pending changes untouched. An empty string means the dialog was cancelled.
void MainWindow::open_folder() {
    if (!confirm_discard()) {
        return;
    }
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QStringLiteral("画像フォルダを選択"), root_dir());
    if (chosen.isEmpty()) {
        return;
    }
    // recover_interrupted gets the absolute path and runs before open_root lists the folder.
    // rootChanged is emitted last, so listeners read the new root_dir().
    recover_interrupted(pt::absolute(chosen));
    session_.open_root(chosen);
    Q_EMIT rootChanged(root_dir());
}

void MainWindow::ask_open_project() {
    // The key path (KeyAction::OpenProject) also comes here, so while the action is hidden its
    // shortcut does nothing as well.
    if (act_open_project_->isVisible()) {
        Q_EMIT openProjectRequested();
    }
}

void MainWindow::enter_folder(const QString& path) {
    // A folder row can outlive its folder on disk. After the warning the listing is reloaded so
    // the stale row disappears.
    if (!is_folder(path)) {
        QMessageBox::warning(this, QStringLiteral("移動"),
                             QStringLiteral("フォルダが見つかりません。"));
        load_files();
        return;
    }
    session_.show_folder(path, {},
                         pt::file_name(pt::absolute(path)) + QStringLiteral(" を開きました"));
}

// Stops at the top folder: at root_dir() itself, at a filesystem root (empty parent), or when the
// parent lies outside root_dir(). show_folder gets the name of the folder being left, where
// enter_folder passes an empty value.
void MainWindow::go_up() {
    if (directory().isEmpty() || root_dir().isEmpty()) {
        return;
    }
    const QString parent = pt::parent(directory());
    if (same_folder(directory(), root_dir()) || parent.isEmpty() ||
        !is_within(parent, root_dir())) {
        update_status(QStringLiteral("ここが最上位階層です"));
        return;
    }
    session_.show_folder(parent, pt::file_name(directory()));
}

// Marks win over the cursor. For example, marks on rows 3 and 7 with the cursor on 5 give {3, 7}.
// With no marks, the cursor row is used only if it is active. Otherwise the result is empty and
// callers report that nothing is chosen.
std::vector<int> MainWindow::target_move_rows() const {
    std::vector<int> marked = marked_rows();
    if (!marked.empty()) {
        return marked;
    }
    if (const int current = current_row(); is_active_row(current)) {
        return {current};
    }
    return {};
}

// The folder is created on disk at once and is not a pending change. Its name is saved to history
// only after creation succeeds and only if the dialog's keep choice is set.
void MainWindow::create_folder() {
    if (directory().isEmpty()) {
        update_status(NEED_FOLDER);
        return;
    }
    NameInputDialog input(QStringLiteral("新規フォルダ"),
                          QStringLiteral("「%1」の中に作るフォルダ名:").arg(rel_path(directory())),
                          settings_.dir_history(), QString(), this);
    if (input.exec() != QDialog::Accepted) {
        return;
    }
    // Sanitizing can strip a name down to nothing, so emptiness is checked after it and not on the
    // raw input.
    const QString name = sanitize_dirname(input.name());
    if (name.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("新規フォルダ"),
                             QStringLiteral("フォルダ名が空です。"));
        return;
    }
    const QString path = pt::join(directory(), name);
    // QFileInfo::exists follows links and is false for a dangling link, so isSymLink is checked
    // too. Either case keeps the name from being reused. The existing entry is then selected.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        QMessageBox::warning(this, QStringLiteral("新規フォルダ"),
                             QStringLiteral("「%1」はすでにあります。").arg(name));
        select_by_name(name);
        return;
    }
    QString error;
    if (!make_folder(path, false, error)) {
        QMessageBox::critical(this, QStringLiteral("新規フォルダ"),
                              QStringLiteral("作成できませんでした:\n%1").arg(error));
        return;
    }
    if (input.keep()) {
        remember(QStringLiteral("dir_history"), name);
    }
    // true moves the cursor onto the new row and scrolls to it.
    insert_dir_row(path, true);
    update_status(QStringLiteral("フォルダを作成: %1").arg(name));
}

// Unlike create_folder, an existing directory with the name is accepted and the photos are sent
// into it. Only a non-directory or a dangling link with that name is refused. The move itself
// stays pending until the commit.
void MainWindow::create_folder_and_move() {
    if (directory().isEmpty() || root_dir().isEmpty()) {
        update_status(NEED_FOLDER);
        return;
    }
    const std::vector<int> targets = target_move_rows();
    if (targets.empty()) {
        update_status(QStringLiteral("フォルダに入れる写真を選んでください(スペースでマーク)"));
        return;
    }
    // A new folder row shifts the rows below it.
    const QStringList target_paths = paths_of(targets);
    const QString title = QStringLiteral("フォルダを作って移動");
    NameInputDialog input(title,
                          QStringLiteral("%1 件を入れる新しいフォルダ名\n(「%2」の中に作ります):")
                              .arg(QString::number(targets.size()), rel_path(directory())),
                          settings_.dir_history(), QString(), this);
    if (input.exec() != QDialog::Accepted) {
        return;
    }
    const QString name = sanitize_dirname(input.name());
    if (name.isEmpty()) {
        QMessageBox::warning(this, title, QStringLiteral("フォルダ名が空です。"));
        return;
    }
    const QString path = pt::join(directory(), name);
    const QFileInfo info(path);
    // existed decides both whether a row is inserted and which status wording is used.
    const bool existed = info.isDir();
    if (!existed && (info.exists() || info.isSymLink())) {
        QMessageBox::warning(
            this, title, QStringLiteral("「%1」という名前のファイルがすでにあります。").arg(name));
        return;
    }
    QString error;
    if (!make_folder(path, true, error)) {
        QMessageBox::critical(this, title, QStringLiteral("作成できませんでした:\n%1").arg(error));
        return;
    }
    if (input.keep()) {
        remember(QStringLiteral("dir_history"), name);
    }
    if (!existed) {
        // Inserted without focus, so the cursor stays near the photos.
        insert_dir_row(path, false);
    }
    // Rows are found again by path because the inserted folder row shifted indexes. For example,
    // targets at rows 4 and 5 become rows 5 and 6 after a folder row lands at row 2.
    assign_move(rows_of_paths(target_paths), path);
    update_status(QStringLiteral("%1: %2 ／ 移動予定 %3 件(書き込みで実行)")
                      .arg(existed ? QStringLiteral("既にあるフォルダへ入れます")
                                   : QStringLiteral("フォルダを作成"),
                           name, QString::number(targets.size())));
}

// Only root_dir() is required here, since the chooser browses from the root. The remember callback
// lets the chooser add names to the folder history while it is open.
void MainWindow::move_selected() {
    if (root_dir().isEmpty()) {
        update_status(NEED_FOLDER);
        return;
    }
    const std::vector<int> targets = target_move_rows();
    if (targets.empty()) {
        update_status(QStringLiteral("移動する写真を選んでください(スペースでマーク)"));
        return;
    }
    // Folder rows brought up to date shift the rows below them.
    const QStringList target_paths = paths_of(targets);
    FolderChooserDialog chooser(
        root_dir(), directory(), static_cast<int>(targets.size()), settings_.dir_history(),
        [this](const QString& name) { remember(QStringLiteral("dir_history"), name); }, this);
    if (chooser.exec() != QDialog::Accepted) {
        return;
    }
    // No value or an empty path both mean that no destination was chosen.
    const std::optional<QString> chosen = chooser.selected_path();
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    if (!is_folder(*chosen)) {
        QMessageBox::warning(this, QStringLiteral("移動"),
                             QStringLiteral("移動先フォルダが見つかりません。"));
        return;
    }
    // Moving photos into the folder they are already in is refused as a no-op.
    if (same_folder(*chosen, directory())) {
        QMessageBox::information(this, QStringLiteral("移動"),
                                 QStringLiteral("移動先が今のフォルダと同じです。"));
        return;
    }
    // Adds rows for folders that appeared on disk, such as ones made from the chooser. This shifts
    // indexes, which is why the rows are looked up from target_paths afterwards. The move target
    // is stored as an absolute path.
    sync_dir_rows();
    const QString folder = pt::absolute(*chosen);
    assign_move(rows_of_paths(target_paths), folder);
    update_status(QStringLiteral("移動予定: %1 件 → 「%2」(書き込みで実行)")
                      .arg(QString::number(targets.size()), target_rel(folder)));
}

// Captures paths so the rows can be found again after anything that reorders or relists them.
QStringList MainWindow::paths_of(const std::vector<int>& rows) const {
    QStringList paths;
    for (int row : rows) {
        paths.append(session_.row(row).path);
    }
    return paths;
}

// Paths no longer listed (row_of_path below 0) are dropped, so the result can be shorter than the
// input.
std::vector<int> MainWindow::rows_of_paths(const QStringList& paths) const {
    std::vector<int> rows;
    for (const QString& path : paths) {
        if (const int row = session_.row_of_path(path); row >= 0) {
            rows.push_back(row);
        }
    }
    return rows;
}

void MainWindow::assign_move(const std::vector<int>& indexes, const QString& folder) {
    // The highest index is taken before the session hides the moved rows. The cursor then lands on
    // the visible row nearest to where the block ended. An empty list passes -1.
    const int last = indexes.empty() ? -1 : *std::max_element(indexes.begin(), indexes.end());
    session_.assign_move(indexes, folder);
    select_nearest_visible(last);
}

// Marks win. With no marks, a folder row under the cursor is deleted from disk right away through
// delete_folder. Photos are only marked deleted and are moved at commit time.
void MainWindow::delete_selected() {
    std::vector<int> targets = marked_rows();
    if (targets.empty()) {
        const int current = current_row();
        if (const RenameRow* row = row_at(current); row && row->is_dir()) {
            delete_folder(current);
            return;
        }
        if (is_active_row(current)) {
            targets.push_back(current);
        }
    }
    if (targets.empty()) {
        update_status(QStringLiteral("削除する写真を選んでください"));
        return;
    }
    const int last = *std::max_element(targets.begin(), targets.end());
    session_.mark_deleted(targets);
    select_nearest_visible(last);
    update_status(QStringLiteral("削除予定: %1 件 (書き込みで「削除」へ移動)").arg(targets.size()));
}

// Checks run in order. A folder that has vanished triggers a reload. A folder that cannot be read,
// or that is not empty (count shown), is refused. A folder that some pending photo move points
// into is refused. The user must confirm before the empty folder is removed immediately.
void MainWindow::delete_folder(int row) {
    const QString title = QStringLiteral("フォルダの削除");
    const QString path = session_.row(row).path;
    const QString name = pt::file_name(path);
    if (!is_folder(path)) {
        // Shown with the new listing, which would otherwise replace it at once.
        load_files({}, QStringLiteral("「") + name + QStringLiteral("」が見つかりません"));
        return;
    }
    FolderEntries entries;
    QString error;
    if (!read_folder(path, entries, error)) {
        QMessageBox::critical(this, title,
                              QStringLiteral("中を確認できませんでした:\n%1").arg(error));
        return;
    }
    if (entries.total > 0) {
        QMessageBox::warning(
            this, title,
            QStringLiteral(
                "「%1」の中は空ではありません(%2 件)。\n\n"
                "中のファイル・フォルダを移動または削除してから、もう一度お試しください。")
                .arg(name, QString::number(entries.total)));
        return;
    }
    // Deleting such a folder would leave those pending moves with no destination at commit time.
    for (const auto& [key, entry] : session_.pending()) {
        if (same_folder(entry.move, path)) {
            QMessageBox::warning(
                this, title,
                QStringLiteral("「%1」には、書き込みで移動してくる写真の予定があります。\n"
                               "先に移動予定を変えるか「変更を破棄」してください。")
                    .arg(name));
            return;
        }
    }
    const auto answer = QMessageBox::question(
        this, title,
        QStringLiteral(
            "空のフォルダ「%1」を削除します。\nこの操作はすぐに実行され、元に戻せません。"
            "\n\nよろしいですか？")
            .arg(name));
    if (answer != QMessageBox::Yes) {
        return;
    }
    if (!remove_empty_folder(path, error)) {
        QMessageBox::critical(this, title, QStringLiteral("削除できませんでした:\n%1").arg(error));
        return;
    }
    // The rows may have been listed anew while the questions were up.
    row = session_.row_of_path(path);
    if (row < 0) {
        load_files({}, QStringLiteral("フォルダを削除: %1").arg(name));
        return;
    }
    {
        // The view moves its cursor off the removed row by itself; where it goes is
        // decided below.
        const QSignalBlocker quiet(list_->selectionModel());
        session_.remove_row(row);
    }
    // After removal, the index row holds the next row down. The search first looks downward for a
    // visible row, then upward. For example, with row 4 of 6 removed, the new row 4 hidden and row
    // 5 visible, found is 5. If every row is hidden, found stays -1.
    int found = -1;
    for (int r = row; r < session_.row_count() && found < 0; ++r) {
        found = session_.row(r).hidden ? -1 : r;
    }
    for (int r = row - 1; r >= 0 && found < 0; --r) {
        found = session_.row(r).hidden ? -1 : r;
    }
    // If the view's current row already equals found, set_cursor brings no change signal, so the
    // right pane is refreshed by hand.
    const bool same = found == list_->current_row();
    set_cursor(found);
    if (same) {
        on_current_changed(found);
    }
    update_status(QStringLiteral("フォルダを削除: %1").arg(name));
}

void MainWindow::insert_dir_row(const QString& path, bool focus) {
    // The session picks the insertion place and returns it. count_photos(path) is passed along for
    // the row.
    const int place = session_.insert_dir_row(path, count_photos(path));
    if (focus) {
        set_cursor(place);
        list_->scroll_to_row(place);
    }
    // Repaints the list even when focus is false, since rows below the insertion moved.
    list_->viewport()->update();
}

// Only adds folder rows for directories now on disk that have no row yet, in natural order. It
// never removes rows, and a failed read silently leaves the listing as it is.
void MainWindow::sync_dir_rows() {
    if (directory().isEmpty()) {
        return;
    }
    FolderEntries entries;
    QString error;
    if (!read_folder(directory(), entries, error)) {
        return;
    }
    natural_sort(entries.dirs);
    // Rows are matched by on-disk name, so a folder already listed is never inserted twice.
    QSet<QString> present;
    for (const RenameRow& row : session_.rows()) {
        if (row.is_dir()) {
            present.insert(row.on_disk_name());
        }
    }
    for (const QString& name : entries.dirs) {
        if (!present.contains(name)) {
            insert_dir_row(pt::join(directory(), name), false);
        }
    }
}

}  // namespace renamer
