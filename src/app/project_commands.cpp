#include "app/main_window.h"

// Projects are not saved or opened yet: the commands are wired to their buttons and keys
// but do nothing, and there is no work that a question could protect.
namespace app {

void MainWindow::new_project() {}

void MainWindow::open_project() {}

bool MainWindow::save_project_as() {
    return false;
}

bool MainWindow::save_project() {
    return false;
}

bool MainWindow::_ask_save(const QString& /*title*/, const QString& /*action*/) {
    return true;
}

}  // namespace app
