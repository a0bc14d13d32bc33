// TEMPORARY stand-ins for the methods of the "rename II block" of main_window.h (commit,
// capture date-times and sorting, key map, state), so that the tab builds and links
// before their real files exist. Whoever implements one of them in its own file
// (main_window_commit.cpp, main_window_dates.cpp, main_window_keys.cpp,
// main_window_state.cpp) deletes its stand-in here; delete this file when it is empty.

#include <QCloseEvent>
#include <QKeyEvent>

#include "renamer/main_window.h"

namespace renamer {

void MainWindow::commit() {}

LocalDateTime MainWindow::_proposed_dt(QListWidgetItem* item) {
    return _capture_dt(item);
}
void MainWindow::_set_pending_dt(QListWidgetItem*, const LocalDateTime&) {}
void MainWindow::set_capture_datetime() {}
void MainWindow::sort_files() {}
void MainWindow::_prepare_capture_dts() {}

void MainWindow::_connect_keys() {}
void MainWindow::enter_action() {}
void MainWindow::_on_double_clicked(QListWidgetItem*) {}
void MainWindow::keyPressEvent(QKeyEvent* event) {
    QMainWindow::keyPressEvent(event);
}

nlohmann::ordered_json MainWindow::to_state() {
    return nlohmann::ordered_json::object();
}
bool MainWindow::from_state(const nlohmann::ordered_json& state) {
    return state.is_object() && state.empty();
}
void MainWindow::clear_all() {}
void MainWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
}

}  // namespace renamer
