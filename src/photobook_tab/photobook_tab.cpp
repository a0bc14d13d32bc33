/*
 * The photobook tab's widget lays out its controls and forwards their edits to the
 * PhotobookSession it owns, then redraws itself from the session's signals. The top row holds the
 * parent-folder and reload buttons and the title; below it sit the path label and a hidden
 * progress row. A splitter holds the folder table on the left and the photo grid on the right;
 * both read from the same session through their models. The bottom row holds the status, the
 * output name and the delivery and build buttons. The `_writing` flag marks text the tab puts into
 * the line edits itself, so that those changes are not sent back to the session.
 */
#include "photobook_tab/photobook_tab.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "photobook_tab/build_worker.h"
#include "photobook_tab/folder_rows_model.h"
#include "photobook_tab/folder_table.h"
#include "photobook_tab/green_selection_delegate.h"
#include "photobook_tab/item_roles.h"
#include "photobook_tab/photo_grid.h"
#include "photobook_tab/photo_list_model.h"
#include "photobook_tab/thumb_loader.h"
#include "settings_store/settings.h"
#include "theme/theme.h"

namespace photobook_tab {

namespace {

// Makes a push button with a tooltip. The parent owns it, so no caller deletes it.
QPushButton* button(const QString& text, const QString& tip, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setToolTip(tip);
    return b;
}

}  // namespace

PhotobookTab::PhotobookTab(settings_store::Settings& settings, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      _session(settings),
      _view_mode(settings.photo_view_mode()) {
    // The widgets are made first because the name table below dereferences every pointer it lists.
    _build_layout();
    // The names by which tests find the views.
    const std::pair<QWidget*, const char*> named[] = {
        {root_btn_, "root_btn"},
        {reload_btn_, "reload_btn"},
        {major_edit_, "major_edit"},
        {path_label_, "path_label"},
        {progress_row_, "progress_row"},
        {table_, "table"},
        {row_up_btn_, "row_up_btn"},
        {row_down_btn_, "row_down_btn"},
        {bulk_kind_, "bulk_kind"},
        {bulk_kind_btn_, "bulk_kind_btn"},
        {bulk_text_btn_, "bulk_text_btn"},
        {grid_label_, "grid_label"},
        {grid_, "grid"},
        {view_combo_, "view_combo"},
        {status_, "status"},
        {outname_edit_, "outname_edit"},
        {outname_reset_btn_, "outname_reset_btn"},
        {build_btn_, "build_btn"},
        {delivery_btn_, "delivery_btn"},
    };
    for (const auto& [widget, name] : named) {
        widget->setObjectName(QString::fromLatin1(name));
    }
    // `bulk_checks_` is filled by `_build_left` with one check box per text column, keyed by the
    // column. Each box becomes "bulk_check_" plus its column number, so a test can find the box of
    // one column.
    for (const auto& [column, check] : bulk_checks_) {
        check->setObjectName(QStringLiteral("bulk_check_%1").arg(column));
    }
    reload_kinds();
    connect(&_session, &PhotobookSession::reset, this, &PhotobookTab::_on_session_reset);
    connect(&_session, &PhotobookSession::rowsChanged, this, &PhotobookTab::_update_status);
    // `kindChanged` fires for any folder whose form changed. Only the folder the views show needs
    // its form-dependent display redone, so other folders are ignored.
    connect(&_session, &PhotobookSession::kindChanged, this, [this](const QString& folder) {
        if (folder == _current_folder) {
            _on_kind_changed();
        }
    });
    connect(&_session, &PhotobookSession::photosChanged, this, &PhotobookTab::_on_photos_changed);
    connect(&_session, &PhotobookSession::textsChanged, this, &PhotobookTab::_show_texts);
    connect(&_session, &PhotobookSession::loadingChanged, this, &PhotobookTab::_on_loading_changed);
    connect(&_session, &PhotobookSession::factsReady, this, &PhotobookTab::_on_facts);
    // Progress reports are shown only while the session is loading, so a report that arrives after
    // loading has ended cannot bring the progress row back. The signal's value and maximum reach
    // `_show_progress` in the order text, maximum, value.
    connect(&_session, &PhotobookSession::progress, this,
            [this](const QString& text, int value, int maximum) {
                if (_session.loading()) {
                    _show_progress(text, maximum, value);
                }
            });
}

// `_writing` makes the `textChanged` handlers skip the session while the tab copies the session's
// texts into the fields. The fields are compared first so that an unchanged field is not set
// again; `setText` would move its cursor and clear its undo history.
void PhotobookTab::_show_texts() {
    _writing = true;
    if (major_edit_->text() != _session.title()) {
        major_edit_->setText(_session.title());
    }
    if (outname_edit_->text() != _session.out_name()) {
        outname_edit_->setText(_session.out_name());
    }
    _writing = false;
}

PhotobookTab::~PhotobookTab() {
    // The views go first; the session no longer reports to them.
    _session.disconnect(this);
    // Threads still running when the tab goes must not outlive the objects they signal.
    stop_threads();
}

void PhotobookTab::_build_layout() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);

    auto* top = new QHBoxLayout();
    root_btn_ =
        button(QStringLiteral("親フォルダを選ぶ"),
               QStringLiteral("写真フォルダをまとめている親フォルダを選びます(Ctrl+O)"), this);
    connect(root_btn_, &QPushButton::clicked, this, &PhotobookTab::choose_root);
    // Keys that work wherever the focus is inside this tab; the rename tab has its own
    // Ctrl+O for its folder, in the same way.
    const auto tab_key = [this](const char* keys, QPushButton* button) {
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(QString::fromLatin1(keys)));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, button, [button] {
            if (button->isEnabled()) {
                button->animateClick();
            }
        });
        addAction(action);
    };
    tab_key("Ctrl+O", root_btn_);
    top->addWidget(root_btn_);
    reload_btn_ =
        button(QStringLiteral("読み直す"),
               QStringLiteral("フォルダの中身を読み直します(ファイル名を変えた後など)。\n"
                              "タイトル・写真の並び・除外などの編集はそのまま残ります(F5)"),
               this);
    // Reloads the same parent folder with keep set to true. Rows keep their settings and order,
    // and the title and output name stay as they are.
    connect(reload_btn_, &QPushButton::clicked, this, [this] { load_root(_session.root(), true); });
    tab_key("F5", reload_btn_);
    top->addWidget(reload_btn_);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("タイトル:"), this));
    major_edit_ = new QLineEdit(this);
    major_edit_->setPlaceholderText(QStringLiteral("親フォルダ名が入ります(直せます)"));
    major_edit_->setMinimumWidth(220);
    major_edit_->setToolTip(
        QStringLiteral("各シートに書くタイトル(大分類)。一覧の「タイトル」列でフォルダごとに"
                       "入れる・入れないを選べます"));
    // `textChanged` also fires for text the program puts in. When that happens outside `_writing`,
    // it is reported as untyped, so a reload may replace it with the default.
    connect(major_edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!_writing) {
            _session.set_title(text, false);
        }
    });
    // `textEdited` fires only for the user's own edits. These are reported as typed so that a
    // reload keeps them.
    connect(major_edit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { _session.set_title(text, true); });
    top->addWidget(major_edit_);
    top->addStretch(1);
    outer->addLayout(top);

    path_label_ = new QLabel(QStringLiteral("―"), this);
    path_label_->setStyleSheet(
        QStringLiteral("padding:3px 6px; background:#263238; color:#4fc3f7; font-weight:bold;"));
    // An ignored horizontal policy lets a long path be cut off instead of widening the window. The
    // status label below does the same.
    path_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    outer->addWidget(path_label_);

    progress_row_ = new QWidget(this);
    auto* progress_layout = new QHBoxLayout(progress_row_);
    progress_layout->setContentsMargins(2, 2, 2, 2);
    progress_label_ = new QLabel(progress_row_);
    progress_label_->setStyleSheet(QStringLiteral("color:#2e7d32; font-weight:bold;"));
    progress_layout->addWidget(progress_label_);
    progress_bar_ = new QProgressBar(progress_row_);
    progress_bar_->setMaximumHeight(16);
    progress_bar_->setTextVisible(true);
    progress_bar_->setFormat(QStringLiteral("%v / %m"));
    progress_layout->addWidget(progress_bar_, 1);
    // The row stays hidden until a progress report arrives while the session is loading.
    progress_row_->hide();
    outer->addWidget(progress_row_);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    // The photo half may be narrower than its tool row, so that the window still fits a
    // small screen; the folder half keeps room for its controls.
    QWidget* left = _build_left();
    QWidget* right = _build_right();
    right->setMinimumWidth(160);
    splitter->addWidget(left);
    splitter->addWidget(right);
    // With these stretch factors, any extra width goes to the photo half, while the folder half
    // keeps the width `setSizes` gives it.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // Wide enough for the folder table's columns with readable names; the photo half keeps
    // three thumbnails across.
    splitter->setSizes({600, 680});
    outer->addWidget(splitter, 1);

    auto* bottom = new QHBoxLayout();
    status_ = new QLabel(QStringLiteral("親フォルダを選んでください"), this);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bottom->addWidget(status_, 1);
    bottom->addWidget(new QLabel(QStringLiteral("保存名:"), this));
    outname_edit_ = new QLineEdit(this);
    outname_edit_->setMinimumWidth(240);
    outname_edit_->setToolTip(
        QStringLiteral("できあがるエクセルファイルの名前。既定の名前が入っているので、"
                       "変えたいときはそのまま書き換えてください"));
    connect(outname_edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!_writing) {
            _session.set_out_name(text, false);
        }
    });
    connect(outname_edit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { _session.set_out_name(text, true); });
    bottom->addWidget(outname_edit_);
    bottom->addWidget(new QLabel(QStringLiteral(".xlsx"), this));
    outname_reset_btn_ =
        button(QStringLiteral("既定に戻す"),
               QStringLiteral("保存名を「<親フォルダ名>_写真帳」に戻します"), this);
    // The reset button calls the session directly. The field then shows the new name through
    // `textsChanged`, like any other change of the session's texts.
    connect(outname_reset_btn_, &QPushButton::clicked, &_session,
            &PhotobookSession::reset_out_name);
    bottom->addWidget(outname_reset_btn_);
    delivery_btn_ = button(QStringLiteral("電子納品データを作成…"),
                           QStringLiteral("同じフォルダ・並び順・除外から、電子納品の PHOTO フォ"
                                          "ルダ（PHOTO.XML と写真）を作ります"),
                           this);
    delivery_btn_->setFixedHeight(32);
    // It gives way a little in a narrow window, where the bottom row was full before it.
    delivery_btn_->setMinimumWidth(delivery_btn_->sizeHint().width() * 3 / 4);
    delivery_btn_->setEnabled(false);
    connect(delivery_btn_, &QPushButton::clicked, this, &PhotobookTab::open_delivery);
    bottom->addWidget(delivery_btn_);
    build_btn_ = button(QStringLiteral("(Ctrl+Enter) 写真帳を作成"),
                        QStringLiteral("選んだフォルダをシートにして、写真を一気に貼り付けます\n"
                                       "このタブにいる間は Ctrl+Enter を押しても同じです"),
                        this);
    build_btn_->setFixedHeight(32);
    build_btn_->setStyleSheet(theme::primary_button());
    connect(build_btn_, &QPushButton::clicked, this, &PhotobookTab::build);
    bottom->addWidget(build_btn_);
    outer->addLayout(bottom);
}

QWidget* PhotobookTab::_build_left() {
    auto* left = new QWidget(this);
    auto* layout = new QVBoxLayout(left);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(
        QStringLiteral("フォルダ(1つ = シート1枚)。並びがそのままシートの順番になります  /  → "
                       "で写真へ"),
        left));

    table_ = new FolderTable(left);
    // The model reads rows from the session and has `table_` as its parent, so it is deleted with
    // the table.
    folder_rows_ = new FolderRowsModel(_session, table_);
    table_->setModel(folder_rows_);
    table_->installEventFilter(this);
    // This must come after `setModel`, because `setModel` replaces the view's selection model; a
    // connection made earlier would be to the old one.
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &PhotobookTab::_on_current_cell);
    connect(table_, &FolderTable::rowsDropped, this, &PhotobookTab::_on_rows_dropped);
    layout->addWidget(table_, 1);

    auto* order_row = new QHBoxLayout();
    order_row->addWidget(new QLabel(QStringLiteral("シートの順番:"), left));
    row_up_btn_ = button(QStringLiteral("(Ctrl+↑) 上へ"),
                         QStringLiteral("選んでいるフォルダを1つ上へ(シートの順番が変わります)\n"
                                        "一覧の上で Ctrl+↑ を押しても同じです"),
                         left);
    connect(row_up_btn_, &QPushButton::clicked, this, [this] { _move_row(-1); });
    order_row->addWidget(row_up_btn_);
    row_down_btn_ = button(QStringLiteral("(Ctrl+↓) 下へ"),
                           QStringLiteral("選んでいるフォルダを1つ下へ\n"
                                          "一覧の上で Ctrl+↓ を押しても同じです"),
                           left);
    connect(row_down_btn_, &QPushButton::clicked, this, [this] { _move_row(+1); });
    order_row->addWidget(row_down_btn_);
    order_row->addStretch(1);
    layout->addLayout(order_row);

    auto* kind_row = new QHBoxLayout();
    kind_row->addWidget(new QLabel(QStringLiteral("選択行の帳票を"), left));
    bulk_kind_ = new QComboBox(left);
    kind_row->addWidget(bulk_kind_);
    bulk_kind_btn_ =
        button(QStringLiteral("まとめて変更"),
               QStringLiteral("選んでいる行(選択が無ければ全部)の帳票を変えます"), left);
    connect(bulk_kind_btn_, &QPushButton::clicked, this, &PhotobookTab::_apply_bulk_kind);
    kind_row->addWidget(bulk_kind_btn_);
    kind_row->addStretch(1);
    layout->addLayout(kind_row);

    auto* text_row = new QHBoxLayout();
    text_row->addWidget(new QLabel(QStringLiteral("選択行に入れる文字:"), left));
    // Adds one check box per entry of `TEXT_LABELS`. Every box starts checked except the one for
    // the date column. Each box is stored by its column for the bulk text change.
    for (const auto& [col, label] : TEXT_LABELS) {
        auto* check = new QCheckBox(QString::fromUtf8(label), left);
        check->setChecked(col != COL_DATE);
        bulk_checks_[col] = check;
        text_row->addWidget(check);
    }
    bulk_text_btn_ =
        button(QStringLiteral("まとめて変更"),
               QStringLiteral("選んでいる行(選択が無ければ全部)に、ここのチェックどおりの"
                              "入れる・入れないを反映します"),
               left);
    connect(bulk_text_btn_, &QPushButton::clicked, this, &PhotobookTab::_apply_bulk_texts);
    text_row->addWidget(bulk_text_btn_);
    text_row->addStretch(1);
    layout->addLayout(text_row);
    return left;
}

QWidget* PhotobookTab::_build_right() {
    auto* right = new QWidget(this);
    auto* layout = new QVBoxLayout(right);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_label_ = new QLabel(QStringLiteral("フォルダを選ぶと写真が並びます"), right);
    QFont bold = grid_label_->font();
    bold.setBold(true);
    grid_label_->setFont(bold);
    grid_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The heading names the folder and the keys; on a narrow photo half it wraps rather
    // than losing its tail.
    grid_label_->setWordWrap(true);
    layout->addWidget(grid_label_);

    grid_ = new PhotoGrid(right);
    // The model shares the session and the thumbnail loader `_thumbs`. Its font, duplicate
    // stripping and caption field are set before the grid receives it.
    _photo_model = new PhotoListModel(_session, _thumbs, grid_);
    _photo_model->set_font(grid_->font());
    _photo_model->set_strip_dup(settings_.strip_dup());
    _photo_model->set_caption_field(settings_.caption_field());
    grid_->set_photos(_photo_model);
    // The model asks for thumbnails through this signal, and the tab decides how to fetch them.
    connect(_photo_model, &PhotoListModel::thumbnailsWanted, this,
            &PhotobookTab::_on_thumbnails_wanted);
    grid_->setItemDelegate(new GreenSelectionDelegate(grid_, false, true));
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Page view needs the current form and its column count before the view mode is set, so that
    // the first layout already breaks at the form's page boundaries.
    if (_view_mode == QLatin1String(VIEW_PAGE)) {
        grid_->set_page_layout(_current_kind(), page_columns(_current_kind()));
    }
    grid_->set_view_mode(_view_mode);
    connect(grid_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { _on_preview(index.data(PATH_ROLE).toString()); });
    connect(grid_, &PhotoGrid::previewRequested, this, &PhotobookTab::_on_preview);
    connect(grid_, &PhotoGrid::dropFailed, this, &PhotobookTab::_on_drop_failed);
    connect(grid_, &PhotoGrid::leaveLeft, this, &PhotobookTab::_focus_table);
    connect(grid_, &QWidget::customContextMenuRequested, this, &PhotobookTab::_on_context_menu);
    layout->addWidget(grid_, 1);
    layout->addWidget(_make_grid_tools());
    return right;
}

QWidget* PhotobookTab::_make_grid_tools() {
    auto* tools = new QWidget(this);
    // Two lines: in one, the buttons need more width than the photo half has beside the
    // folder table in a window of the default size.
    auto* lines = new QVBoxLayout(tools);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    auto* row = new QHBoxLayout;
    lines->addLayout(row);
    row->addWidget(new QLabel(QStringLiteral("(V) 表示:"), tools));
    view_combo_ = new QComboBox(tools);
    for (const auto& [mode, label] : VIEW_LABELS) {
        view_combo_->addItem(QString::fromUtf8(label), QString::fromLatin1(mode));
    }
    // `findData` returns -1 when the saved mode is not among the entries. `std::max` then picks
    // the first entry instead of leaving the box with no selection.
    view_combo_->setCurrentIndex(std::max(0, view_combo_->findData(_view_mode)));
    // The application's style sheet pads combo boxes beyond what their size hint counts.
    view_combo_->setMinimumWidth(view_combo_->sizeHint().width() + 24);
    view_combo_->setToolTip(QStringLiteral(
        "写真の見せ方を変えます。V キーでも順ぐりに切り替えられます。\n"
        "「一覧表示」は写真を出さずに名前だけ並ぶので、枚数が多いときに順番の入れ替えがしやすく"
        "なります。\n"
        "「ページ割り」は帳票のページどおりに並べ、ページの切れ目を青い線で示します"));
    connect(view_combo_, &QComboBox::currentIndexChanged, this,
            &PhotobookTab::_on_view_mode_changed);
    row->addWidget(view_combo_);
    row->addSpacing(16);
    row->addWidget(new QLabel(QStringLiteral("順番:"), tools));

    // The lambda captures `row` by reference. Once `row` is reassigned to the second line further
    // down, each later call adds its button there instead of to the first line.
    auto add = [&](const char* text, const char* tip, auto action) {
        auto* b = button(QString::fromUtf8(text), QString::fromUtf8(tip), tools);
        // The row gives way elsewhere (the splitter, the stretch); a button cut to a few
        // characters would no longer say what it does.
        b->setMinimumWidth(b->sizeHint().width());
        connect(b, &QPushButton::clicked, this, action);
        row->addWidget(b);
    };
    add("← 前へ", "選んでいる写真を1つ前へ動かします\n写真一覧の上で Ctrl+← を押しても同じです",
        [this] { grid_->move_selected(-1); });
    add("→ 次へ", "選んでいる写真を1つ後ろへ動かします\n写真一覧の上で Ctrl+→ を押しても同じです",
        [this] { grid_->move_selected(+1); });
    add("↑ 上へ",
        "選んでいる写真を1段ぶん(横に並んでいる枚数ぶん)前へ動かします。\n"
        "真上の写真と入れ替わります\n写真一覧の上で Ctrl+↑ を押しても同じです",
        [this] { _move_photo_row(-1); });
    add("↓ 下へ",
        "選んでいる写真を1段ぶん(横に並んでいる枚数ぶん)後ろへ動かします。\n"
        "真下の写真と入れ替わります\n写真一覧の上で Ctrl+↓ を押しても同じです",
        [this] { _move_photo_row(+1); });
    // Both sort buttons go through `_resort` with a key of "name" or "date". The session then
    // sorts on a worker thread, and the grid shows the new order when `photosChanged` arrives.
    add("名前順", "ファイル名の順に並べ直します(並べ替えを元に戻したいとき)",
        [this] { _resort(QStringLiteral("name")); });
    add("日時順", "撮影日時の古い順に並べ直します", [this] { _resort(QStringLiteral("date")); });
    row->addStretch(1);
    row = new QHBoxLayout;
    lines->addLayout(row);
    row->addWidget(new QLabel(QStringLiteral("貼る写真:"), tools));
    // These buttons change which of the folder's photos are pasted. The grid refreshes through
    // `photosChanged`.
    add("すべて貼る", "このフォルダの写真をすべて貼り付け対象にします", [this] { _set_all(true); });
    add("すべて外す", "このフォルダの写真をすべて除外します", [this] { _set_all(false); });
    add("選択を外す", "選んでいる写真を除外します", [this] { _exclude_selected(); });
    row->addStretch(1);
    return tools;
}

}  // namespace photobook_tab
