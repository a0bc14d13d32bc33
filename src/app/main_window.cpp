/*
 * Main window holding the rename tab and the photobook tab, which both get the same settings
 * object by reference. Signals from the rename tab (commit, moved photos, new root) are passed on
 * so the photobook tab reloads or adopts that folder. Corner buttons and window shortcuts handle
 * new, project, settings and help. Closing during a photobook build asks the user first and then
 * asks the build to stop. It waits either for buildingChanged(false) or for BUILD_STOP_MS, then
 * closes again.
 */
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include "app/about_dialog.h"
#include "photobook_tab/photobook_tab.h"
#include "renamer/main_window.h"
#include "settings_store/settings_dialog.h"
#include "settings_store/settings_location.h"

namespace app {

std::optional<QString> icon_path() {
    // Returns nullopt when the icon file is absent; main then leaves the application icon unset.
    const QString path =
        QDir(settings_store::program_dir()).filePath(QStringLiteral("resources/icon.ico"));
    if (QFileInfo(path).isFile()) {
        return path;
    }
    return std::nullopt;
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QString::fromUtf8(APP_TITLE));
    resize(1280, 800);
    if (const std::optional<QByteArray> geometry = settings_.window_geometry()) {
        restoreGeometry(*geometry);
    }
    settings_.set_failure_handler([this](const QString& message) {
        QMessageBox::warning(this, QStringLiteral("設定"), message);
    });

    tabs_ = new QTabWidget(this);
    rename_tab_ = new renamer::MainWindow(settings_, tabs_);
    // Turns the embedded QMainWindow subclass into an ordinary child widget so the tab widget can
    // hold it.
    rename_tab_->setWindowFlags(Qt::Widget);
    tabs_->addTab(rename_tab_, QStringLiteral("リネーム"));
    book_tab_ = new photobook_tab::PhotobookTab(settings_, tabs_);
    tabs_->addTab(book_tab_, QStringLiteral("写真帳"));
    tabs_->setTabToolTip(0, QStringLiteral("写真の名前を整えます(Tab キーで切り替え)"));
    tabs_->setTabToolTip(1, QStringLiteral("写真帳に貼り付けます(Tab キーで切り替え)"));

    // This filter is application-wide, so the destructor removes it explicitly; qApp can outlive
    // the window.
    qApp->installEventFilter(this);

    connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::on_tab_changed);
    connect(rename_tab_, &renamer::MainWindow::committed, this, &MainWindow::on_committed);
    // Photos that changed place keep their exclusion, caption and position in the book,
    // even when the commit stopped part way (then no committed() follows).
    connect(rename_tab_, &renamer::MainWindow::photosMoved, this,
            [this](const QList<QPair<QString, QString>>& moves) {
                book_tab_->apply_moves(moves);
                on_committed(rename_tab_->root_dir());
            });
    connect(rename_tab_, &renamer::MainWindow::rootChanged, this, &MainWindow::on_root_changed);
    connect(rename_tab_, &renamer::MainWindow::openProjectRequested, this,
            &MainWindow::open_project);
    rename_tab_->offer_open_project();

    connect(book_tab_, &photobook_tab::PhotobookTab::buildingChanged, this,
            &MainWindow::on_building_changed);

    corner_ = make_corner_buttons();
    tabs_->setCornerWidget(corner_, Qt::TopRightCorner);
    setCentralWidget(tabs_);
    // Lets the first showEvent run its one-time work: it focuses the list and shows the start
    // warnings.
    focused_once_ = false;
}

MainWindow::~MainWindow() {
    if (qApp) {
        qApp->removeEventFilter(this);
    }
    // The tabs hold the settings by reference, and members go before the children: the
    // tabs (and the threads they stop) must go while the settings are still there.
    delete tabs_;
    tabs_ = nullptr;
    rename_tab_ = nullptr;
    book_tab_ = nullptr;
}

QWidget* MainWindow::make_corner_buttons() {
    auto* corner = new QWidget(tabs_);
    auto* row = new QHBoxLayout(corner);
    row->setContentsMargins(0, 0, 4, 0);

    new_btn_ = new QPushButton(QStringLiteral("新規"), corner);
    new_btn_->setToolTip(QStringLiteral(
        "開いているフォルダと編集内容をすべて閉じて、まっさらな状態から始めます(Ctrl+N)"));
    connect(new_btn_, &QPushButton::clicked, this, &MainWindow::new_project);

    project_btn_ = new QPushButton(QStringLiteral("プロジェクト"), corner);
    project_btn_->setToolTip(QStringLiteral(
        "ここまでの作業をまとめて保存・読み込みします(続きをあとでやるときに使ってください)\n"
        "P で「プロジェクトを開く」、Ctrl+Shift+S で「プロジェクトを保存」"));
    auto* menu = new QMenu(project_btn_);
    connect(menu->addAction(QStringLiteral("プロジェクトを開く...")), &QAction::triggered, this,
            &MainWindow::open_project);
    connect(menu->addAction(QStringLiteral("プロジェクトを保存...")), &QAction::triggered, this,
            &MainWindow::save_project_as);
    project_btn_->setMenu(menu);

    settings_btn_ = new QPushButton(QStringLiteral("設定"), corner);
    settings_btn_->setToolTip(
        QStringLiteral("写真の持ち方・保存先・テンプレートなどを変えます(Ctrl+,)"));
    connect(settings_btn_, &QPushButton::clicked, this, &MainWindow::open_settings);

    help_btn_ = new QPushButton(QStringLiteral("使い方"), corner);
    help_btn_->setToolTip(QStringLiteral("使い方とライセンスを表示します"));
    connect(help_btn_, &QPushButton::clicked, this, &MainWindow::open_help);

    for (QPushButton* button : {new_btn_, project_btn_, settings_btn_, help_btn_}) {
        row->addWidget(button);
    }

    act_new_ = new QAction(QStringLiteral("新規"), this);
    act_new_->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    connect(act_new_, &QAction::triggered, this, &MainWindow::new_project);
    // Adding the action to the window puts it in actions(), so on_building_changed disables it
    // during a build.
    addAction(act_new_);
    tabs_->setObjectName(QStringLiteral("tabs"));
    const std::pair<QObject*, const char*> named[] = {
        {new_btn_, "new_btn"},   {project_btn_, "project_btn"}, {settings_btn_, "settings_btn"},
        {help_btn_, "help_btn"}, {act_new_, "act_new"},
    };
    for (const auto& [object, name] : named) {
        object->setObjectName(QString::fromLatin1(name));
    }
    // The corner buttons are out of the keyboard's way (Tab switches the tabs): each has a key.
    const auto window_key = [this](const char* keys, auto slot) {
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(QString::fromLatin1(keys)));
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
    };
    window_key("Ctrl+,", &MainWindow::open_settings);
    window_key("Ctrl+Shift+S", &MainWindow::save_project_as);
    return corner;
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!focused_once_) {
        focused_once_ = true;
        rename_tab_->focus_list(Qt::OtherFocusReason);
        if (const QStringList warnings = settings_.start_warnings(); !warnings.isEmpty()) {
            // After the window is up, so that the box has a parent to stand on.
            QTimer::singleShot(0, this, [this, warnings] {
                QMessageBox::warning(this, QStringLiteral("設定"),
                                     warnings.join(QStringLiteral("\n\n")));
            });
        }
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Close was already confirmed and the build is stopping. Further close requests are ignored
    // until it ends.
    if (close_after_build_ && book_tab_->building()) {
        // Already answered; the build is on its way to its stop.
        event->ignore();
        return;
    }
    // These questions are asked only on the first request. Once close_after_build_ is set, the
    // later close() calls from the timer or from on_building_changed skip them.
    if (!close_after_build_) {
        if (book_tab_->building() && !ask_stop_build()) {
            event->ignore();
            return;
        }
        const QString word = QStringLiteral("終了");
        if (!ask_save(word, word)) {
            event->ignore();
            return;
        }
    }
    if (book_tab_->building()) {
        // The build stops at its next safe point (a page, a picture); then the window
        // closes. A build that does not stop in time is let go by stop_threads.
        close_after_build_ = true;
        book_tab_->stop_build_for_close();
        // Fallback for a build that does not stop: after BUILD_STOP_MS it stops the threads and
        // calls close() again.
        QTimer::singleShot(BUILD_STOP_MS, this, [this] {
            if (book_tab_->building()) {
                book_tab_->stop_threads();
                close();
            }
        });
        event->ignore();
        return;
    }
    // Geometry is saved only on a close that goes through.
    settings_.set_window_geometry(saveGeometry());
    book_tab_->stop_threads();
    event->accept();
}

bool MainWindow::ask_stop_build() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("終了"),
                    QStringLiteral("写真帳を作成しています。\n作成を中止して終了しますか？"),
                    QMessageBox::NoButton, this);
    QPushButton* stop =
        box.addButton(QStringLiteral("作成を中止して終了"), QMessageBox::DestructiveRole);
    box.setDefaultButton(box.addButton(QStringLiteral("作成を続ける"), QMessageBox::RejectRole));
    box.exec();
    // Only the destructive button returns true. Esc, or closing the box, chooses the reject-role
    // button and keeps the build running.
    return box.clickedButton() == stop;
}

void MainWindow::on_building_changed(bool building) {
    // While building, the tab bar, corner buttons, rename tab and every window action, shortcuts
    // included, are disabled.
    tabs_->tabBar()->setEnabled(!building);
    corner_->setEnabled(!building);
    rename_tab_->setEnabled(!building);
    for (QAction* action : actions()) {
        action->setEnabled(!building);
    }
    if (!building && close_after_build_) {
        // After the slot that reported the end, so that the build's thread is let go first.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void MainWindow::switch_tab() {
    if (tabs_->count() > 1) {
        // Cycles through the tabs. With two tabs, index 1 gives (1+1)%2 = 0.
        tabs_->setCurrentIndex((tabs_->currentIndex() + 1) % tabs_->count());
    }
}

void MainWindow::on_tab_changed(int index) {
    QWidget* page = tabs_->widget(index);
    if (page == rename_tab_) {
        rename_tab_->focus_list(Qt::TabFocusReason);
    } else if (page == book_tab_) {
        book_tab_->focus_folders();
    }
}

void MainWindow::on_root_changed(const QString& root) {
    // The rename tab's new root is only adopted when the photobook tab has no root of its own yet.
    if (!root.isEmpty() && book_tab_->root().isEmpty()) {
        book_tab_->load_root(root, false);
    }
}

void MainWindow::on_committed(const QString& root) {
    // The photobook tab's own root comes first. For example, with an empty book root and root
    // "D:/a", "D:/a" is loaded.
    const QString target = book_tab_->root().isEmpty() ? root : book_tab_->root();
    if (!target.isEmpty()) {
        book_tab_->load_root(target, true);
    }
}

void MainWindow::open_help() {
    // Help opens on the page of the current tab; any tab other than the photobook opens the rename
    // page.
    const int page =
        tabs_->currentWidget() == book_tab_ ? AboutDialog::PAGE_BOOK : AboutDialog::PAGE_RENAME;
    AboutDialog dialog(this, page);
    dialog.exec();
}

void MainWindow::open_settings() {
    settings_store::SettingsDialog dialog(settings_, this);
    // The photobook tab is told about changed settings only when the dialog is accepted.
    if (dialog.exec() == QDialog::Accepted) {
        book_tab_->on_settings_changed();
    }
}

}  // namespace app
