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
    if (const std::optional<QByteArray> geometry = settings.window_geometry()) {
        restoreGeometry(*geometry);
    }
    settings.set_failure_handler([this](const QString& message) {
        QMessageBox::warning(this, QStringLiteral("設定"), message);
    });

    tabs = new QTabWidget(this);
    rename_tab = new renamer::MainWindow(settings, tabs);
    rename_tab->setWindowFlags(Qt::Widget);
    tabs->addTab(rename_tab, QStringLiteral("リネーム"));
    book_tab = new photobook_tab::PhotobookTab(settings, tabs);
    tabs->addTab(book_tab, QStringLiteral("写真帳"));
    tabs->setTabToolTip(0, QStringLiteral("写真の名前を整えます(Tab キーで切り替え)"));
    tabs->setTabToolTip(1, QStringLiteral("写真帳に貼り付けます(Tab キーで切り替え)"));

    qApp->installEventFilter(this);

    connect(tabs, &QTabWidget::currentChanged, this, &MainWindow::_on_tab_changed);
    connect(rename_tab, &renamer::MainWindow::committed, this, &MainWindow::_on_committed);
    // Photos that changed place keep their exclusion, caption and position in the book,
    // even when the commit stopped part way (then no committed() follows).
    connect(rename_tab, &renamer::MainWindow::photosMoved, this,
            [this](const QList<QPair<QString, QString>>& moves) {
                book_tab->apply_moves(moves);
                _on_committed(rename_tab->root_dir());
            });
    connect(rename_tab, &renamer::MainWindow::rootChanged, this, &MainWindow::_on_root_changed);
    connect(rename_tab, &renamer::MainWindow::openProjectRequested, this,
            &MainWindow::open_project);
    rename_tab->offer_open_project();

    tabs->setCornerWidget(_make_corner_buttons(), Qt::TopRightCorner);
    setCentralWidget(tabs);
    _focused_once = false;
}

MainWindow::~MainWindow() {
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

QWidget* MainWindow::_make_corner_buttons() {
    auto* corner = new QWidget(tabs);
    auto* row = new QHBoxLayout(corner);
    row->setContentsMargins(0, 0, 4, 0);

    new_btn = new QPushButton(QStringLiteral("新規"), corner);
    new_btn->setToolTip(QStringLiteral(
        "開いているフォルダと編集内容をすべて閉じて、まっさらな状態から始めます(Ctrl+N)"));
    connect(new_btn, &QPushButton::clicked, this, &MainWindow::new_project);

    project_btn = new QPushButton(QStringLiteral("プロジェクト"), corner);
    project_btn->setToolTip(QStringLiteral(
        "ここまでの作業をまとめて保存・読み込みします(続きをあとでやるときに使ってください)\n"
        "P で「プロジェクトを開く」、Ctrl+Shift+S で「プロジェクトを保存」"));
    auto* menu = new QMenu(project_btn);
    connect(menu->addAction(QStringLiteral("プロジェクトを開く...")), &QAction::triggered, this,
            &MainWindow::open_project);
    connect(menu->addAction(QStringLiteral("プロジェクトを保存...")), &QAction::triggered, this,
            &MainWindow::save_project_as);
    project_btn->setMenu(menu);

    settings_btn = new QPushButton(QStringLiteral("設定"), corner);
    settings_btn->setToolTip(
        QStringLiteral("写真の持ち方・保存先・テンプレートなどを変えます(Ctrl+,)"));
    connect(settings_btn, &QPushButton::clicked, this, &MainWindow::open_settings);

    help_btn = new QPushButton(QStringLiteral("使い方"), corner);
    help_btn->setToolTip(QStringLiteral("使い方とライセンスを表示します"));
    connect(help_btn, &QPushButton::clicked, this, &MainWindow::open_help);

    for (QPushButton* button : {new_btn, project_btn, settings_btn, help_btn}) {
        row->addWidget(button);
    }

    act_new = new QAction(QStringLiteral("新規"), this);
    act_new->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    connect(act_new, &QAction::triggered, this, &MainWindow::new_project);
    addAction(act_new);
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
    if (!_focused_once) {
        _focused_once = true;
        rename_tab->focus_list(Qt::OtherFocusReason);
        if (const QStringList warnings = settings.start_warnings(); !warnings.isEmpty()) {
            // After the window is up, so that the box has a parent to stand on.
            QTimer::singleShot(0, this, [this, warnings] {
                QMessageBox::warning(this, QStringLiteral("設定"),
                                     warnings.join(QStringLiteral("\n\n")));
            });
        }
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    const QString word = QStringLiteral("終了");
    if (!_ask_save(word, word)) {
        event->ignore();
        return;
    }
    settings.set_window_geometry(saveGeometry());
    book_tab->stop_threads();
    event->accept();
}

void MainWindow::switch_tab() {
    if (tabs->count() > 1) {
        tabs->setCurrentIndex((tabs->currentIndex() + 1) % tabs->count());
    }
}

void MainWindow::_on_tab_changed(int index) {
    QWidget* page = tabs->widget(index);
    if (page == rename_tab) {
        rename_tab->focus_list(Qt::TabFocusReason);
    } else if (page == book_tab) {
        book_tab->focus_folders();
    }
}

void MainWindow::_on_root_changed(const QString& root) {
    if (!root.isEmpty() && book_tab->root().isEmpty()) {
        book_tab->load_root(root, false);
    }
}

void MainWindow::_on_committed(const QString& root) {
    const QString target = book_tab->root().isEmpty() ? root : book_tab->root();
    if (!target.isEmpty()) {
        book_tab->load_root(target, true);
    }
}

void MainWindow::open_help() {
    const int page =
        tabs->currentWidget() == book_tab ? AboutDialog::PAGE_BOOK : AboutDialog::PAGE_RENAME;
    AboutDialog dialog(this, page);
    dialog.exec();
}

void MainWindow::open_settings() {
    settings_store::SettingsDialog dialog(settings, this);
    if (dialog.exec() == QDialog::Accepted) {
        book_tab->on_settings_changed();
    }
}

}  // namespace app
