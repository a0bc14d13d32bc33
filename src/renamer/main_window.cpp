#include "renamer/main_window.h"

#include <QAction>
#include <QListWidget>
#include <QStatusBar>
#include <QToolBar>

#include "settings_store/app_settings.h"
#include "settings_store/rename_keys.h"

namespace renamer {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    settings = settings_store::app_settings();
    dup_style = settings_store::read_dup_style(*settings);
    dup_start = settings_store::read_dup_start(*settings);
    words = settings_store::read_list(*settings, QStringLiteral("words"));
    name_history = settings_store::read_list(*settings, QStringLiteral("name_history"));
    dir_history = settings_store::read_list(*settings, QStringLiteral("dir_history"));

    toolbar = addToolBar(QStringLiteral("リネーム"));
    toolbar->setMovable(false);
    act_open_project = toolbar->addAction(QStringLiteral("プロジェクトを開く(P)"));
    act_open_project->setToolTip(
        QStringLiteral("保存しておいた作業内容(プロジェクト)を読み込みます(ショートカット: P)"));
    act_open_project->setVisible(false);
    connect(act_open_project, &QAction::triggered, this, &MainWindow::openProjectRequested);

    list = new QListWidget(this);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    setCentralWidget(list);

    statusBar();
}

int MainWindow::_pending_count() const {
    return 0;
}

nlohmann::ordered_json MainWindow::to_state() const {
    return nlohmann::ordered_json::object();
}

bool MainWindow::from_state(const nlohmann::ordered_json& state) {
    // Nothing of a section can be restored yet, so only the empty one that to_state gives
    // is accepted; anything else is refused rather than silently dropped.
    return state.is_object() && state.empty();
}

void MainWindow::clear_all() {
    list->clear();
    root_dir.clear();
}

}  // namespace renamer
