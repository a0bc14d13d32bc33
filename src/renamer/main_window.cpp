/*
 * Builds and runs the rename tab's window. It has a tool bar of actions, a left pane with the path
 * line, the sort choice and the file list over RenameListModel, and a right pane with the info
 * line, preview, name field and commit button. All row data lives in session_. The window reads it
 * through helpers that check valid_row first and reacts to the session's signals for listing,
 * pending changes, date reading and commit progress. Folder listing and row selection go through
 * load_files, on_listed, select_nearest_visible and select_by_name.
 */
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
    build_ui();
    connect_session();
    connect_keys();
}

void MainWindow::build_ui() {
    setWindowTitle(QStringLiteral("ファイル名の整理"));
    // Only a top-level window sets its own size; as a child widget its size is left alone.
    if (parentWidget() == nullptr) {
        resize(1100, 720);
    }

    toolbar_ = addToolBar(QStringLiteral("リネーム"));
    toolbar_->setMovable(false);
    // Adds a tool bar action; an empty tip leaves the action's default tool tip untouched.
    const auto add = [this](const QString& text, const QString& tip) {
        QAction* action = toolbar_->addAction(text);
        if (!tip.isEmpty()) {
            action->setToolTip(tip);
        }
        return action;
    };
    act_open_project_ = add(
        QStringLiteral("プロジェクトを開く(P)"),
        QStringLiteral("保存しておいた作業内容(プロジェクト)を読み込みます(ショートカット: P)"));
    // Hidden until offer_open_project shows it.
    act_open_project_->setVisible(false);
    act_open_folder_ = add(QStringLiteral("フォルダを開く(F)"),
                           QStringLiteral("画像フォルダを開く(ショートカット: F または Ctrl+O)"));
    act_open_folder_->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    act_new_folder_ = add(QStringLiteral("新規フォルダ(K)"),
                          QStringLiteral("今いる階層にフォルダを作ります(ショートカット: K)"));
    act_folder_move_ =
        add(QStringLiteral("フォルダを作って移動(Ctrl+K)"),
            QStringLiteral("新しいフォルダを作って、マーク(またはカーソル位置)の写真を"
                           "その中へ入れます(ショートカット: Ctrl+K)"));
    act_move_ = add(QStringLiteral("移動(M)"),
                    QStringLiteral("マーク(またはカーソル位置)の写真を別のフォルダへ移動します"
                                   "(ショートカット: M)。実際の移動は書き込み時"));
    toolbar_->addSeparator();
    act_sequential_ = add(QStringLiteral("連番で設定"), QString());
    act_replace_ = add(QStringLiteral("一括変換"), QString());
    act_datetime_ = add(QStringLiteral("撮影日時変更"),
                        QStringLiteral("撮影日時(EXIF)を変更します。マーク無しなら全件/現在、"
                                       "マーク有りならマークが対象"));
    act_discard_ = add(QStringLiteral("変更を破棄"), QString());

    // Copy-above and commit are not on the tool bar; adding them to the window with addAction is
    // what lets their shortcuts fire.
    act_copy_above_ = new QAction(QStringLiteral("上の名前をコピー(Ctrl+D)"), this);
    act_copy_above_->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    addAction(act_copy_above_);
    act_commit_ = new QAction(QStringLiteral("書き込み"), this);
    // Ctrl+S, and Ctrl with either the main Return key or the keypad Enter, all commit.
    act_commit_->setShortcuts({QKeySequence(QStringLiteral("Ctrl+S")),
                               QKeySequence(Qt::CTRL | Qt::Key_Return),
                               QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    addAction(act_commit_);
    // Inside the application's tabs the rename window is a plain child widget: its
    // shortcuts must work wherever the focus is inside it.
    // The open action lives on the tool bar too, where its shortcut alone would need the
    // tool bar to have the focus.
    addAction(act_open_folder_);
    for (QAction* action : {act_open_folder_, act_copy_above_, act_commit_}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }

    auto* left = new QWidget(this);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(2);
    path_label_ = new ElidedLabel(QStringLiteral("―"), left);
    path_label_->set_hint(
        QStringLiteral("今いる階層。← で上へ、フォルダで Enter で下へ移動します"));
    path_label_->setStyleSheet(
        QStringLiteral("padding:3px 6px; background:#263238; color:#4fc3f7; font-weight:bold;"));
    left_layout->addWidget(path_label_);
    // The sort choice sits above the list it orders: on the tool bar it was the first
    // thing pushed out of sight when the window is not wide.
    const QString sort_tip = QStringLiteral(
        "一覧の並び順を変えます。変更予定名・マーク・削除予定はそのまま保持されます。");
    auto* sort_row = new QHBoxLayout();
    sort_row->setContentsMargins(4, 0, 0, 0);
    auto* sort_label = new QLabel(QStringLiteral("並べ替え: "), left);
    sort_label->setToolTip(sort_tip);
    sort_row->addWidget(sort_label);
    sort_combo_ = new QComboBox(left);
    sort_combo_->addItems({QStringLiteral("名前 昇順"), QStringLiteral("名前 降順"),
                           QStringLiteral("撮影日時 古い順"), QStringLiteral("撮影日時 新しい順")});
    sort_combo_->setToolTip(sort_tip);
    sort_row->addWidget(sort_combo_, 1);
    left_layout->addLayout(sort_row);
    list_ = new FileListWidget(left);
    list_->setModel(model_);
    // The list draws marks itself; Qt's selection is off and only the current index, reported
    // through currentChanged below, serves as the cursor.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setItemDelegate(new FileItemDelegate(list_));
    // Names are never edited inside the list; they are changed through rename_edit_.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With the input method off, letter keys reach the key map as plain key presses instead of
    // composing text.
    list_->setAttribute(Qt::WA_InputMethodEnabled, false);
    // All rows share one height, so the view does not measure each row.
    list_->setUniformItemSizes(true);
    // Rows are shortened where they end; a long name never asks for sideways scrolling.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    left_layout->addWidget(list_, 1);

    auto* right = new QWidget(this);
    auto* right_layout = new QVBoxLayout(right);
    // The info line can be selected with the mouse so its text can be copied.
    info_label_ = new ElidedLabel(QStringLiteral("―"), right);
    QFont bold = info_label_->font();
    bold.setBold(true);
    info_label_->setFont(bold);
    info_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    right_layout->addWidget(info_label_);
    preview_ = new PreviewLabel(right);
    right_layout->addWidget(preview_, 1);
    auto* name_row = new QHBoxLayout();
    name_row->addWidget(new QLabel(QStringLiteral("変更予定名:"), right));
    rename_edit_ = new QLineEdit(right);
    name_row->addWidget(rename_edit_, 1);
    ext_label_ = new QLabel(right);
    name_row->addWidget(ext_label_);
    apply_btn_ = new QPushButton(QStringLiteral("適用"), right);
    name_row->addWidget(apply_btn_);
    right_layout->addLayout(name_row);
    auto* bottom_row = new QHBoxLayout();
    settings_btn_ = new QPushButton(QStringLiteral("設定"), right);
    settings_btn_->setToolTip(QStringLiteral("重複時の命名規則を変更します"));
    bottom_row->addWidget(settings_btn_);
    bottom_row->addStretch(1);
    commit_btn_ = new QPushButton(QStringLiteral("書き込み(Ctrl+S)"), right);
    commit_btn_->setToolTip(QStringLiteral("変更予定名でファイル名を実際に変更します"));
    commit_btn_->setFixedHeight(30);
    commit_btn_->setStyleSheet(theme::danger_button());
    bottom_row->addWidget(commit_btn_);
    right_layout->addLayout(bottom_row);

    // The left pane keeps its width when the window grows; extra width goes to the right pane. The
    // panes start at 320 and 780 pixels.
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->addWidget(left);
    splitter_->addWidget(right);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({320, 780});
    setCentralWidget(splitter_);
    statusBar()->showMessage(QStringLiteral("フォルダを開いてください"));
    // A permanent widget stays at the right of the status bar while showMessage texts replace each
    // other; update_pending_label fills it.
    pending_label_ = new QLabel(statusBar());
    statusBar()->addPermanentWidget(pending_label_);

    // The names tests and the shell find them by.
    const std::initializer_list<std::pair<QObject*, const char*>> named{
        {toolbar_, "toolbar"},
        {act_open_project_, "act_open_project"},
        {act_open_folder_, "act_open_folder"},
        {act_new_folder_, "act_new_folder"},
        {act_folder_move_, "act_folder_move"},
        {act_move_, "act_move"},
        {act_sequential_, "act_sequential"},
        {act_replace_, "act_replace"},
        {act_datetime_, "act_datetime"},
        {act_discard_, "act_discard"},
        {sort_combo_, "sort_combo"},
        {act_copy_above_, "act_copy_above"},
        {act_commit_, "act_commit"},
        {splitter_, "splitter"},
        {path_label_, "path_label"},
        {list_, "list"},
        {info_label_, "info_label"},
        {preview_, "preview"},
        {rename_edit_, "rename_edit"},
        {ext_label_, "ext_label"},
        {apply_btn_, "apply_btn"},
        {settings_btn_, "settings_btn"},
        {commit_btn_, "commit_btn"},
        {pending_label_, "pending_label"},
    };
    for (const auto& [object, name] : named) {
        object->setObjectName(QString::fromLatin1(name));
    }

    connect(act_open_project_, &QAction::triggered, this, &MainWindow::openProjectRequested);
    connect(act_open_folder_, &QAction::triggered, this, &MainWindow::open_folder);
    connect(act_new_folder_, &QAction::triggered, this, &MainWindow::create_folder);
    connect(act_folder_move_, &QAction::triggered, this, &MainWindow::create_folder_and_move);
    connect(act_move_, &QAction::triggered, this, &MainWindow::move_selected);
    connect(act_sequential_, &QAction::triggered, this, &MainWindow::set_sequential);
    connect(act_replace_, &QAction::triggered, this, &MainWindow::set_replace);
    connect(act_datetime_, &QAction::triggered, this, &MainWindow::set_capture_datetime);
    connect(act_discard_, &QAction::triggered, this, &MainWindow::reset_pending);
    // The lambda drops the new index; sort_files is called with no argument.
    connect(sort_combo_, &QComboBox::currentIndexChanged, this, [this] { sort_files(); });
    connect(act_copy_above_, &QAction::triggered, this, &MainWindow::copy_from_above);
    connect(act_commit_, &QAction::triggered, this, &MainWindow::commit);
    connect(commit_btn_, &QPushButton::clicked, this, &MainWindow::commit);
    // The Apply button and Return in the name field both apply the name; the name field's key map
    // leaves Return to the field for this.
    connect(apply_btn_, &QPushButton::clicked, this, &MainWindow::apply_current_name);
    connect(settings_btn_, &QPushButton::clicked, this, &MainWindow::open_settings);
    connect(rename_edit_, &QLineEdit::returnPressed, this, &MainWindow::apply_current_name);

    // An invalid current index becomes -1, which on_current_changed takes as no row.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                on_current_changed(current.isValid() ? current.row() : -1);
            });
    connect(list_, &FileListWidget::cursorClicked, this, &MainWindow::on_cursor_clicked);
    connect(list_, &FileListWidget::markToggledRow, this, &MainWindow::toggle_mark_row);
    connect(list_, &FileListWidget::markRangeRow, this,
            [this](int row) { mark_range_to_current(row); });
    connect(list_, &FileListWidget::markDragRange, this, &MainWindow::mark_drag_range);
    connect(list_, &FileListWidget::markDragFinished, this, &MainWindow::end_mark_drag);
    connect(preview_, &PreviewLabel::stepped, this, &MainWindow::step);
}

void MainWindow::offer_open_project() {
    act_open_project_->setVisible(true);
}

void MainWindow::focus_list(Qt::FocusReason reason) {
    list_->setFocus(reason);
}

void MainWindow::connect_session() {
    connect(&session_, &RenameSession::listed, this, &MainWindow::on_listed);
    connect(&session_, &RenameSession::pendingChanged, this, &MainWindow::update_pending_label);
    connect(&session_, &RenameSession::listingFailed, this,
            [this](const QString&, const QString& error) {
                // The session sends the folder and the error text; only the error is shown.
                QMessageBox::critical(this, QStringLiteral("読み込み失敗"),
                                      QStringLiteral("フォルダを読めません:\n") + error);
            });
    connect(&session_, &RenameSession::sortIndexChanged, this, [this](int index) {
        // The blocker stops currentIndexChanged, so setting the combo from the session does not
        // call sort_files again.
        const QSignalBlocker quiet(sort_combo_);
        sort_combo_->setCurrentIndex(index);
    });
    connect(&session_, &RenameSession::datesReading, this, &MainWindow::on_dates_reading);
    // Only the done count is used, and only while dates_progress_ is set.
    connect(&session_, &RenameSession::datesProgress, this, [this](int done, int) {
        if (dates_progress_) {
            set_progress_value(dates_progress_, done);
        }
    });
    connect(&session_, &RenameSession::datesRead, this, &MainWindow::on_dates_read);
    // The pane is refreshed only when the date read belongs to the row under the cursor; the match
    // is by path, not by row number.
    connect(&session_, &RenameSession::captureDtRead, this, [this](const QString& path) {
        const int row = list_->current_row();
        if (session_.valid_row(row) && session_.row(row).path == path) {
            on_current_changed(row);
        }
    });
    connect(&session_, &RenameSession::commitProgress, this, &MainWindow::show_progress);
    connect(&session_, &RenameSession::commitFinished, this, &MainWindow::on_commit_finished);
}

void MainWindow::on_listed(const QString& select, const QString& status) {
    // The path line is set before the empty-folder check, so with no folder it shows the dash from
    // rel_path.
    path_label_->set_full_text(rel_path(directory()));
    if (directory().isEmpty()) {
        return;
    }
    // A new listing resets the range anchor to the first row.
    anchor_row_ = 0;
    if (list_->count() > 0) {
        // -1 starts the forward search at row 0, so the cursor lands on the first visible row;
        // select_by_name then moves it to the named photo if one is listed.
        select_nearest_visible(-1);
        list_->setFocus();
        if (!select.isEmpty()) {
            select_by_name(select);
        }
    } else {
        // With no rows there is no current row to show, so the pane is reset here and the info
        // line says the folder is empty.
        preview_->clear_image();
        rename_edit_->clear();
        rename_edit_->setEnabled(true);
        ext_label_->clear();
        info_label_->set_full_text(QStringLiteral("このフォルダは空です"));
        list_->setFocus();
    }
    update_status(status);
}

void MainWindow::set_pending(int row, const QString& stem) {
    session_.set_stem(row, stem);
}

int MainWindow::current_row() const {
    return list_->current_row();
}

// nullptr for any row outside the session, so -1 from an empty cursor is handled.
const RenameRow* MainWindow::row_at(int row) const {
    return session_.valid_row(row) ? &session_.row(row) : nullptr;
}

bool MainWindow::is_active_row(int row) const {
    return session_.valid_row(row) && session_.row(row).is_active();
}

QSet<QString> MainWindow::pending_dirs() const {
    return session_.pending_dirs();
}

int MainWindow::file_count() const {
    return session_.active_count();
}

QString MainWindow::pending_detail() const {
    return session_.pending_detail();
}

void MainWindow::remember(const QString& list_name, const QString& value) {
    // Blank or whitespace-only values are not remembered, and a list_name other than these two is
    // ignored.
    if (value.trimmed().isEmpty()) {
        return;
    }
    if (list_name == QLatin1String("name_history")) {
        // with_remembered builds the new list from the stored one and value; the result replaces
        // the stored list.
        settings_.set_name_history(
            settings_store::with_remembered(settings_.name_history(), value));
    } else if (list_name == QLatin1String("dir_history")) {
        settings_.set_dir_history(settings_store::with_remembered(settings_.dir_history(), value));
    }
}

void MainWindow::set_cursor(int row) {
    list_->set_cursor_row(row);
}

void MainWindow::select_nearest_visible(int row) {
    // Looks forward from the row after row, then backward from the row before it, for a row that
    // is not hidden. With 5 rows, select_nearest_visible(2) tries 3 and 4 first; if both are
    // hidden it tries 1, then 0.
    const int n = session_.row_count();
    int found = -1;
    for (int r = row + 1; r < n; ++r) {
        if (!session_.row(r).hidden) {
            found = r;
            break;
        }
    }
    if (found < 0) {
        // std::min keeps a row past the end in range: for row 7 with 5 rows the backward search
        // starts at 4. For row -1 it does not run, since the forward pass already covered every
        // row.
        for (int r = std::min(row, n) - 1; r >= 0; --r) {
            if (!session_.row(r).hidden) {
                found = r;
                break;
            }
        }
    }
    if (found >= 0) {
        // Checked before set_cursor because setting the same row again raises no currentChanged,
        // so the pane would not refresh.
        const bool same = found == list_->current_row();
        set_cursor(found);
        list_->scroll_to_row(found);
        if (same) {
            // No cursor move, but the rows around it changed (counts in the info line).
            on_current_changed(found);
        }
        return;
    }
    // Every row is hidden, or there are none: the cursor is cleared.
    set_cursor(-1);
    // The list may have had no current row before either; the pane is cleared anyway.
    on_current_changed(-1);
}

bool MainWindow::select_by_name(const QString& name) {
    for (int row = 0; row < session_.row_count(); ++row) {
        const RenameRow& r = session_.row(row);
        // Hidden rows and the up row are skipped, and the name is matched against on_disk_name.
        if (!r.hidden && !r.is_up() && r.on_disk_name() == name) {
            set_cursor(row);
            list_->scroll_to_row(row);
            return true;
        }
    }
    // false leaves the cursor where it was.
    return false;
}

bool MainWindow::same_folder(const QString& a, const QString& b) const {
    return RenameSession::same_folder(a, b);
}

QString MainWindow::rel_path(const QString& path) const {
    // With no folder open or no top folder, the dash placeholder is shown.
    if (path.isEmpty() || root_dir().isEmpty()) {
        return QStringLiteral("―");
    }
    QString top = pt::file_name(root_dir());
    // An empty file name for the top folder falls back to its full path.
    if (top.isEmpty()) {
        top = root_dir();
    }
    if (same_folder(path, root_dir())) {
        return top;
    }
    // Shown to the user: in the platform's own separators, as its file manager shows paths.
    return top + QDir::separator() +
           QDir::toNativeSeparators(QDir(root_dir()).relativeFilePath(path));
}

QString MainWindow::target_rel(const QString& folder) const {
    // Unlike rel_path, a sub-folder is shown without the top folder's name: /photos/2024 under
    // root /photos gives 2024. Only the top folder itself shows its own name.
    if (same_folder(folder, root_dir())) {
        const QString top = pt::file_name(root_dir());
        return top.isEmpty() ? root_dir() : top;
    }
    return QDir::toNativeSeparators(QDir(root_dir()).relativeFilePath(folder));
}

void MainWindow::load_files(const QString& select_name, const QString& status) {
    // The session does the listing; on_listed, connected to its listed signal, updates the window.
    session_.relist(select_name, status);
}

void MainWindow::update_status(const QString& extra) {
    // The text is extra and three spaces if given, then the folder, the active photo count, and
    // either a no-change note or the pending detail.
    QString text;
    if (!extra.isEmpty()) {
        text = extra + QStringLiteral("   ");
    }
    text += directory() + QStringLiteral("  (写真 ") + QString::number(file_count()) +
            QStringLiteral(" 件)");
    if (session_.pending().empty()) {
        text += QStringLiteral("  ／ 変更なし");
    } else {
        text += QStringLiteral("  ／ 未書き込み ") + pending_detail();
    }
    statusBar()->showMessage(text);
    // The permanent label is refreshed with the same pending state, so the two texts agree.
    update_pending_label();
}

void MainWindow::update_pending_label() {
    pending_label_->setText(session_.pending().empty()
                                ? QStringLiteral("変更なし")
                                : QStringLiteral("未書き込み ") + pending_detail());
}

}  // namespace renamer
