// Temporary: bodies still to be written.
#include <QAction>
#include <QListWidgetItem>
#include <QToolBar>
#include "renamer/file_list_widget.h"
#include "renamer/main_window.h"
namespace renamer {
void MainWindow::_build_ui() {
    toolbar = addToolBar("x");
    act_open_project = toolbar->addAction("x");
    act_open_project->setVisible(false);
    list = new FileListWidget(this);
    setCentralWidget(list);
}
void MainWindow::_record_pending(QListWidgetItem* item) {}
void MainWindow::_restore_pending(QListWidgetItem* item) {}
void MainWindow::_set_pending(QListWidgetItem* item, const QString& stem) {}
void MainWindow::_refresh_display(QListWidgetItem* item) {}
QString MainWindow::_display_name(const QListWidgetItem* item) const {
    return {};
}
int MainWindow::_pending_count() const {
    return 0;
}
QSet<QString> MainWindow::_pending_dirs() const {
    return {};
}
int MainWindow::_file_count() const {
    return 0;
}
QString MainWindow::_pending_detail() const {
    return {};
}
void MainWindow::_remember(const QString& list_name, const QString& value) {}
void MainWindow::_select_nearest_visible(int row) {}
bool MainWindow::_select_by_name(const QString& name) {
    return false;
}
void MainWindow::load_files(const QString& select_name) {}
void MainWindow::_update_status(const QString& extra) {}
QString MainWindow::_rel_path(const QString& path) const {
    return {};
}
bool MainWindow::_same_folder(const QString& a, const QString& b) const {
    return false;
}
void MainWindow::_set_cursor(int row) {}
void MainWindow::toggle_mark_current() {}
void MainWindow::toggle_mark_row(int row) {}
void MainWindow::_on_cursor_clicked(int row) {}
void MainWindow::mark_range_to_current(int row) {}
void MainWindow::mark_drag_range(int start, int end) {}
void MainWindow::end_mark_drag() {}
void MainWindow::mark_all() {}
void MainWindow::clear_all_marks() {}
std::vector<QListWidgetItem*> MainWindow::_marked_items() const {
    return {};
}
std::vector<QListWidgetItem*> MainWindow::_target_items() {
    return {};
}
void MainWindow::_step(int delta) {}
void MainWindow::_on_current_changed(int row) {}
LocalDateTime MainWindow::_capture_dt(const QListWidgetItem* item) {
    return {};
}
void MainWindow::open_folder() {}
void MainWindow::_ask_open_project() {}
void MainWindow::enter_folder(const QString& path) {}
void MainWindow::go_up() {}
void MainWindow::create_folder() {}
void MainWindow::create_folder_and_move() {}
void MainWindow::move_selected() {}
void MainWindow::delete_selected() {}
void MainWindow::_delete_folder(QListWidgetItem* item) {}
bool MainWindow::_confirm_discard() {
    return false;
}
std::vector<QListWidgetItem*> MainWindow::_target_move_items() const {
    return {};
}
void MainWindow::_assign_move(const std::vector<QListWidgetItem*>& rows, const QString& folder) {}
void MainWindow::_insert_dir_row(const QString& path, bool focus) {}
void MainWindow::_sync_dir_rows() {}
void MainWindow::apply_current_name() {}
void MainWindow::rename_action() {}
void MainWindow::_focus_rename_field(QListWidgetItem* item) {}
void MainWindow::_batch_rename_chooser(int count) {}
void MainWindow::copy_from_above() {}
void MainWindow::set_sequential() {}
void MainWindow::set_replace() {}
void MainWindow::reset_pending() {}
void MainWindow::open_settings() {}
int MainWindow::_apply_pending(const std::vector<QListWidgetItem*>& rows,
                               const std::function<QString(QListWidgetItem*, int)>& stem_of) {
    return 0;
}
void MainWindow::_focus_list() {}
bool MainWindow::eventFilter(QObject* w, QEvent* e) {
    return QMainWindow::eventFilter(w, e);
}
}  // namespace renamer
