#include "renamer/main_window.h"
#include "renamer/elided_label.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "base/path_text.h"
#include "core/photos.h"
#include "renamer/file_item_delegate.h"
#include "renamer/name_sanitize.h"
#include "renamer/preview_label.h"
#include "renamer/rename_list_model.h"
#include "renamer/rename_row.h"
#include "renamer/row_data.h"
#include "settings_store/rename_keys.h"
#include "settings_store/settings.h"
#include "theme/theme.h"

namespace renamer {

namespace pt = base::path_text;

MainWindow::MainWindow(settings_store::Settings& settings, QWidget* parent)
    : QMainWindow(parent), settings_(settings), model_(new RenameListModel(session_, this)) {
    _build_ui();
    _connect_session();
    _connect_keys();
}

void MainWindow::_build_ui() {
    setWindowTitle(QStringLiteral("ファイル名の整理"));
    if (parentWidget() == nullptr) {
        resize(1100, 720);
    }

    toolbar = addToolBar(QStringLiteral("リネーム"));
    toolbar->setMovable(false);
    const auto add = [this](const QString& text, const QString& tip) {
        QAction* action = toolbar->addAction(text);
        if (!tip.isEmpty()) {
            action->setToolTip(tip);
        }
        return action;
    };
    act_open_project = add(
        QStringLiteral("プロジェクトを開く(P)"),
        QStringLiteral("保存しておいた作業内容(プロジェクト)を読み込みます(ショートカット: P)"));
    act_open_project->setVisible(false);
    act_open_folder = add(QStringLiteral("フォルダを開く(F)"),
                          QStringLiteral("画像フォルダを開く(ショートカット: F または Ctrl+O)"));
    act_open_folder->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    act_new_folder = add(QStringLiteral("新規フォルダ(K)"),
                         QStringLiteral("今いる階層にフォルダを作ります(ショートカット: K)"));
    act_folder_move =
        add(QStringLiteral("フォルダを作って移動(Ctrl+K)"),
            QStringLiteral("新しいフォルダを作って、マーク(またはカーソル位置)の写真を"
                           "その中へ入れます(ショートカット: Ctrl+K)"));
    act_move = add(QStringLiteral("移動(M)"),
                   QStringLiteral("マーク(またはカーソル位置)の写真を別のフォルダへ移動します"
                                  "(ショートカット: M)。実際の移動は書き込み時"));
    toolbar->addSeparator();
    act_sequential = add(QStringLiteral("連番で設定"), QString());
    act_replace = add(QStringLiteral("一括変換"), QString());
    act_datetime = add(QStringLiteral("撮影日時変更"),
                       QStringLiteral("撮影日時(EXIF)を変更します。マーク無しなら全件/現在、"
                                      "マーク有りならマークが対象"));
    act_discard = add(QStringLiteral("変更を破棄"), QString());

    act_copy_above = new QAction(QStringLiteral("上の名前をコピー(Ctrl+D)"), this);
    act_copy_above->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    addAction(act_copy_above);
    act_commit = new QAction(QStringLiteral("書き込み"), this);
    act_commit->setShortcuts({QKeySequence(QStringLiteral("Ctrl+S")),
                              QKeySequence(Qt::CTRL | Qt::Key_Return),
                              QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    addAction(act_commit);
    // Inside the application's tabs the rename window is a plain child widget: its
    // shortcuts must work wherever the focus is inside it.
    // The open action lives on the tool bar too, where its shortcut alone would need the
    // tool bar to have the focus.
    addAction(act_open_folder);
    for (QAction* action : {act_open_folder, act_copy_above, act_commit}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }

    auto* left = new QWidget(this);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(2);
    path_label = new ElidedLabel(QStringLiteral("―"), left);
    path_label->set_hint(QStringLiteral("今いる階層。← で上へ、フォルダで Enter で下へ移動します"));
    path_label->setStyleSheet(
        QStringLiteral("padding:3px 6px; background:#263238; color:#4fc3f7; font-weight:bold;"));
    left_layout->addWidget(path_label);
    // The sort choice sits above the list it orders: on the tool bar it was the first
    // thing pushed out of sight when the window is not wide.
    const QString sort_tip = QStringLiteral(
        "一覧の並び順を変えます。変更予定名・マーク・削除予定はそのまま保持されます。");
    auto* sort_row = new QHBoxLayout();
    sort_row->setContentsMargins(4, 0, 0, 0);
    auto* sort_label = new QLabel(QStringLiteral("並べ替え: "), left);
    sort_label->setToolTip(sort_tip);
    sort_row->addWidget(sort_label);
    sort_combo = new QComboBox(left);
    sort_combo->addItems({QStringLiteral("名前 昇順"), QStringLiteral("名前 降順"),
                          QStringLiteral("撮影日時 古い順"), QStringLiteral("撮影日時 新しい順")});
    sort_combo->setToolTip(sort_tip);
    sort_row->addWidget(sort_combo, 1);
    left_layout->addLayout(sort_row);
    list = new FileListWidget(left);
    list->setModel(model_);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setItemDelegate(new FileItemDelegate(list));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAttribute(Qt::WA_InputMethodEnabled, false);
    list->setUniformItemSizes(true);
    // Rows are shortened where they end; a long name never asks for sideways scrolling.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    left_layout->addWidget(list, 1);

    auto* right = new QWidget(this);
    auto* right_layout = new QVBoxLayout(right);
    info_label = new ElidedLabel(QStringLiteral("―"), right);
    QFont bold = info_label->font();
    bold.setBold(true);
    info_label->setFont(bold);
    info_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    right_layout->addWidget(info_label);
    preview = new PreviewLabel(right);
    right_layout->addWidget(preview, 1);
    auto* name_row = new QHBoxLayout();
    name_row->addWidget(new QLabel(QStringLiteral("変更予定名:"), right));
    rename_edit = new QLineEdit(right);
    name_row->addWidget(rename_edit, 1);
    ext_label = new QLabel(right);
    name_row->addWidget(ext_label);
    apply_btn = new QPushButton(QStringLiteral("適用"), right);
    name_row->addWidget(apply_btn);
    right_layout->addLayout(name_row);
    auto* bottom_row = new QHBoxLayout();
    settings_btn = new QPushButton(QStringLiteral("設定"), right);
    settings_btn->setToolTip(QStringLiteral("重複時の命名規則を変更します"));
    bottom_row->addWidget(settings_btn);
    bottom_row->addStretch(1);
    commit_btn = new QPushButton(QStringLiteral("書き込み(Ctrl+S)"), right);
    commit_btn->setToolTip(QStringLiteral("変更予定名でファイル名を実際に変更します"));
    commit_btn->setFixedHeight(30);
    commit_btn->setStyleSheet(theme::danger_button());
    bottom_row->addWidget(commit_btn);
    right_layout->addLayout(bottom_row);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({320, 780});
    setCentralWidget(splitter);
    statusBar()->showMessage(QStringLiteral("フォルダを開いてください"));
    pending_label = new QLabel(statusBar());
    statusBar()->addPermanentWidget(pending_label);

    // The names tests and the shell find them by.
    const std::initializer_list<std::pair<QObject*, const char*>> named{
        {toolbar, "toolbar"},
        {act_open_project, "act_open_project"},
        {act_open_folder, "act_open_folder"},
        {act_new_folder, "act_new_folder"},
        {act_folder_move, "act_folder_move"},
        {act_move, "act_move"},
        {act_sequential, "act_sequential"},
        {act_replace, "act_replace"},
        {act_datetime, "act_datetime"},
        {act_discard, "act_discard"},
        {sort_combo, "sort_combo"},
        {act_copy_above, "act_copy_above"},
        {act_commit, "act_commit"},
        {splitter, "splitter"},
        {path_label, "path_label"},
        {list, "list"},
        {info_label, "info_label"},
        {preview, "preview"},
        {rename_edit, "rename_edit"},
        {ext_label, "ext_label"},
        {apply_btn, "apply_btn"},
        {settings_btn, "settings_btn"},
        {commit_btn, "commit_btn"},
        {pending_label, "pending_label"},
    };
    for (const auto& [object, name] : named) {
        object->setObjectName(QString::fromLatin1(name));
    }

    connect(act_open_project, &QAction::triggered, this, &MainWindow::openProjectRequested);
    connect(act_open_folder, &QAction::triggered, this, &MainWindow::open_folder);
    connect(act_new_folder, &QAction::triggered, this, &MainWindow::create_folder);
    connect(act_folder_move, &QAction::triggered, this, &MainWindow::create_folder_and_move);
    connect(act_move, &QAction::triggered, this, &MainWindow::move_selected);
    connect(act_sequential, &QAction::triggered, this, &MainWindow::set_sequential);
    connect(act_replace, &QAction::triggered, this, &MainWindow::set_replace);
    connect(act_datetime, &QAction::triggered, this, &MainWindow::set_capture_datetime);
    connect(act_discard, &QAction::triggered, this, &MainWindow::reset_pending);
    connect(sort_combo, &QComboBox::currentIndexChanged, this, [this] { sort_files(); });
    connect(act_copy_above, &QAction::triggered, this, &MainWindow::copy_from_above);
    connect(act_commit, &QAction::triggered, this, &MainWindow::commit);
    connect(commit_btn, &QPushButton::clicked, this, &MainWindow::commit);
    connect(apply_btn, &QPushButton::clicked, this, &MainWindow::apply_current_name);
    connect(settings_btn, &QPushButton::clicked, this, &MainWindow::open_settings);
    connect(rename_edit, &QLineEdit::returnPressed, this, &MainWindow::apply_current_name);

    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                _on_current_changed(current.isValid() ? current.row() : -1);
            });
    connect(list, &FileListWidget::cursorClicked, this, &MainWindow::_on_cursor_clicked);
    connect(list, &FileListWidget::markToggledRow, this, &MainWindow::toggle_mark_row);
    connect(list, &FileListWidget::markRangeRow, this,
            [this](int row) { mark_range_to_current(row); });
    connect(list, &FileListWidget::markDragRange, this, &MainWindow::mark_drag_range);
    connect(list, &FileListWidget::markDragFinished, this, &MainWindow::end_mark_drag);
    connect(preview, &PreviewLabel::stepped, this, &MainWindow::_step);
}

void MainWindow::_connect_session() {
    connect(&session_, &RenameSession::listed, this, &MainWindow::_on_listed);
    connect(&session_, &RenameSession::pendingChanged, this, &MainWindow::_update_pending_label);
    connect(&session_, &RenameSession::listingFailed, this,
            [this](const QString&, const QString& error) {
                QMessageBox::critical(this, QStringLiteral("読み込み失敗"),
                                      QStringLiteral("フォルダを読めません:\n") + error);
            });
    connect(&session_, &RenameSession::sortIndexChanged, this, [this](int index) {
        const QSignalBlocker quiet(sort_combo);
        sort_combo->setCurrentIndex(index);
    });
    connect(&session_, &RenameSession::datesReading, this, &MainWindow::_on_dates_reading);
    connect(&session_, &RenameSession::datesProgress, this, [this](int done, int) {
        if (dates_progress_) {
            set_progress_value(dates_progress_, done);
        }
    });
    connect(&session_, &RenameSession::datesRead, this, &MainWindow::_on_dates_read);
    connect(&session_, &RenameSession::captureDtRead, this, [this](const QString& path) {
        const int row = list->current_row();
        if (session_.valid_row(row) && session_.row(row).path == path) {
            _on_current_changed(row);
        }
    });
    connect(&session_, &RenameSession::commitProgress, this, &MainWindow::_show_progress);
    connect(&session_, &RenameSession::commitFinished, this, &MainWindow::_on_commit_finished);
}

void MainWindow::_on_listed(const QString& select, const QString& status) {
    path_label->set_full_text(_rel_path(directory()));
    if (directory().isEmpty()) {
        return;
    }
    anchor_row_ = 0;
    if (list->count() > 0) {
        _select_nearest_visible(-1);
        list->setFocus();
        if (!select.isEmpty()) {
            _select_by_name(select);
        }
    } else {
        preview->clear_image();
        rename_edit->clear();
        rename_edit->setEnabled(true);
        ext_label->clear();
        info_label->set_full_text(QStringLiteral("このフォルダは空です"));
        list->setFocus();
    }
    _update_status(status);
}

void MainWindow::_set_pending(int row, const QString& stem) {
    session_.set_stem(row, stem);
}

int MainWindow::_current_row() const {
    return list->current_row();
}

const RenameRow* MainWindow::_row_at(int row) const {
    return session_.valid_row(row) ? &session_.row(row) : nullptr;
}

bool MainWindow::_is_active_row(int row) const {
    return session_.valid_row(row) && session_.row(row).is_active();
}

int MainWindow::_pending_count() const {
    return session_.pending_count();
}

QSet<QString> MainWindow::_pending_dirs() const {
    return session_.pending_dirs();
}

int MainWindow::_file_count() const {
    return session_.active_count();
}

QString MainWindow::_pending_detail() const {
    return session_.pending_detail();
}

void MainWindow::_remember(const QString& list_name, const QString& value) {
    if (value.trimmed().isEmpty()) {
        return;
    }
    if (list_name == QLatin1String("name_history")) {
        settings_.set_name_history(
            settings_store::with_remembered(settings_.name_history(), value));
    } else if (list_name == QLatin1String("dir_history")) {
        settings_.set_dir_history(settings_store::with_remembered(settings_.dir_history(), value));
    }
}

void MainWindow::_set_cursor(int row) {
    list->set_cursor_row(row);
}

void MainWindow::_select_nearest_visible(int row) {
    const int n = session_.row_count();
    int found = -1;
    for (int r = row + 1; r < n; ++r) {
        if (!session_.row(r).hidden) {
            found = r;
            break;
        }
    }
    if (found < 0) {
        for (int r = std::min(row, n) - 1; r >= 0; --r) {
            if (!session_.row(r).hidden) {
                found = r;
                break;
            }
        }
    }
    if (found >= 0) {
        const bool same = found == list->current_row();
        _set_cursor(found);
        list->scroll_to_row(found);
        if (same) {
            // No cursor move, but the rows around it changed (counts in the info line).
            _on_current_changed(found);
        }
        return;
    }
    _set_cursor(-1);
    // The list may have had no current row before either; the pane is cleared anyway.
    _on_current_changed(-1);
}

bool MainWindow::_select_by_name(const QString& name) {
    for (int row = 0; row < session_.row_count(); ++row) {
        const RenameRow& r = session_.row(row);
        if (!r.hidden && !r.is_up() && r.on_disk_name() == name) {
            _set_cursor(row);
            list->scroll_to_row(row);
            return true;
        }
    }
    return false;
}

bool MainWindow::_same_folder(const QString& a, const QString& b) const {
    return RenameSession::same_folder(a, b);
}

QString MainWindow::_rel_path(const QString& path) const {
    if (path.isEmpty() || root_dir().isEmpty()) {
        return QStringLiteral("―");
    }
    QString top = pt::file_name(root_dir());
    if (top.isEmpty()) {
        top = root_dir();
    }
    if (_same_folder(path, root_dir())) {
        return top;
    }
    const QString rel = QDir::toNativeSeparators(QDir(root_dir()).relativeFilePath(path));
    return top + QStringLiteral("\\") + QString(rel).replace(u'/', u'\\');
}

QString MainWindow::_target_rel(const QString& folder) const {
    if (_same_folder(folder, root_dir())) {
        const QString top = pt::file_name(root_dir());
        return top.isEmpty() ? root_dir() : top;
    }
    return QDir::toNativeSeparators(QDir(root_dir()).relativeFilePath(folder));
}

void MainWindow::load_files(const QString& select_name, const QString& status) {
    session_.relist(select_name, status);
}

void MainWindow::_update_status(const QString& extra) {
    QString text;
    if (!extra.isEmpty()) {
        text = extra + QStringLiteral("   ");
    }
    text += directory() + QStringLiteral("  (写真 ") + QString::number(_file_count()) +
            QStringLiteral(" 件)");
    if (session_.pending().empty()) {
        text += QStringLiteral("  ／ 変更なし");
    } else {
        text += QStringLiteral("  ／ 未書き込み ") + _pending_detail();
    }
    statusBar()->showMessage(text);
    _update_pending_label();
}

void MainWindow::_update_pending_label() {
    pending_label->setText(session_.pending().empty()
                               ? QStringLiteral("変更なし")
                               : QStringLiteral("未書き込み ") + _pending_detail());
}

}  // namespace renamer
