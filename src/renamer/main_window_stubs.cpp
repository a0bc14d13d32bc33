// Temporary: bodies still to be written.
#include <QListWidgetItem>

#include "renamer/main_window.h"

namespace renamer {
void MainWindow::apply_current_name() {}
void MainWindow::rename_action() {}
void MainWindow::_focus_rename_field(QListWidgetItem*) {}
void MainWindow::_batch_rename_chooser(int) {}
void MainWindow::copy_from_above() {}
void MainWindow::set_sequential() {}
void MainWindow::set_replace() {}
void MainWindow::reset_pending() {}
void MainWindow::open_settings() {}
int MainWindow::_apply_pending(const std::vector<QListWidgetItem*>&,
                               const std::function<QString(QListWidgetItem*, int)>&) {
    return 0;
}
void MainWindow::_focus_list() {}
// Every watched object and event goes on to QMainWindow::eventFilter, so its return value alone
// decides whether the event is filtered out.
bool MainWindow::eventFilter(QObject* w, QEvent* e) {
    return QMainWindow::eventFilter(w, e);
}
}  // namespace renamer
