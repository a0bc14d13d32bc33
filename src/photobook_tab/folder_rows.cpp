// The folder rows of the photobook tab: loading, the current row, moving rows and bulk changes.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <map>
#include <set>

#include "core/photos.h"
#include "core/template_layout.h"
#include "photobook_tab/build_worker.h"
#include "photobook_tab/folder_rows_model.h"
#include "photobook_tab/folder_table.h"
#include "photobook_tab/form_picker.h"
#include "photobook_tab/item_roles.h"
#include "photobook_tab/path_moves.h"
#include "photobook_tab/photo_grid.h"
#include "photobook_tab/photobook_tab.h"
#include "photobook_tab/thumb_loader.h"
#include "settings_store/settings.h"

namespace photobook_tab {

// Reads the forms the template offers. A missing template, or one that fails to load, leaves the
// map empty, and then kinds 2 and 3 are offered. The bulk picker, the table's pickers and the
// session all get the same list, in the map's key order. The bulk picker starts on the default
// kind from the settings when that kind is offered.
void PhotobookTab::reload_kinds() {
    FormShapes shapes;
    const QString path = settings_.template_path();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        try {
            shapes = photobook_core::form_shapes(path);
        } catch (...) {
            shapes.clear();
        }
    }
    _kind_shapes = shapes;
    _kinds.clear();
    for (const auto& [kind, shape] : shapes) {
        _kinds.push_back(kind);
    }
    if (_kinds.empty()) {
        _kinds = {2, 3};
    }
    bulk_kind_->clear();
    for (int kind : _kinds) {
        bulk_kind_->addItem(photobook_core::kind_label(kind), kind);
    }
    const int preset = bulk_kind_->findData(settings_.default_kind());
    if (preset >= 0) {
        bulk_kind_->setCurrentIndex(preset);
    }
    table_->set_kinds(_kinds, _kind_shapes);
    _session.set_offered_kinds(_kinds);
}

// Searches the session's rows in order and returns -1 when no row holds that folder path.
int PhotobookTab::_row_of_folder(const QString& folder) const {
    const std::vector<RowState>& rows = _session.rows();
    for (int row = 0; row < int(rows.size()); ++row) {
        if (rows[row].folder == folder) {
            return row;
        }
    }
    return -1;
}

// Returns a copy of the row, or nothing for an index out of range, such as the -1 from
// _row_of_folder.
std::optional<RowState> PhotobookTab::_row_state(int row) const {
    const std::vector<RowState>& rows = _session.rows();
    if (row < 0 || row >= int(rows.size())) {
        return std::nullopt;
    }
    return rows[row];
}

// A failed load leaves the label and the thumbnails as they were; a successful load with keep
// false also drops the cached thumbnails.
void PhotobookTab::load_root(const QString& new_root, bool keep) {
    if (!_session.load(new_root, keep)) {
        return;
    }
    path_label_->setText(_session.root());
    if (!keep) {
        _thumbs.clear();
    }
}

void PhotobookTab::_on_loading_changed(bool loading) {
    if (loading) {
        _show_progress(QStringLiteral("フォルダを読み込んでいます..."));
    } else {
        _hide_progress();
    }
    _update_status();
}

// loadFinished is emitted only when the session is not loading, so a reset that happens partway
// through a load stays quiet.
void PhotobookTab::_on_session_reset() {
    path_label_->setText(_session.root().isEmpty() ? QStringLiteral("―") : _session.root());
    if (_session.root().isEmpty()) {
        _current_folder.clear();
        grid_->clear();
        grid_label_->setText(QStringLiteral("フォルダを選ぶと写真が並びます"));
        _update_status();
        return;
    }
    if (!_session.rows().empty()) {
        // When the session's current folder is no longer among the rows, _row_of_folder gives -1
        // and max turns it into row 0.
        _make_current_row(std::max(0, _row_of_folder(_session.current_folder())));
    } else if (_session.loading()) {
        _current_folder.clear();
        grid_->clear();
        grid_label_->setText(QStringLiteral("フォルダを読み込んでいます..."));
    } else {
        _show_no_folders();
    }
    _update_status();
    if (!_session.loading()) {
        Q_EMIT loadFinished();
    }
}

void PhotobookTab::apply_moves(const PathMoves& moves) {
    _session.apply_moves(moves);
}

void PhotobookTab::_show_no_folders() {
    _current_folder.clear();
    grid_->clear();
    grid_label_->setText(QStringLiteral("写真の入ったフォルダが見つかりませんでした"));
}

// The dialog opens on the loaded root, or else on the last root from the settings. The chosen
// folder is made absolute, given native separators and loaded fresh.
void PhotobookTab::choose_root() {
    QString start = _session.root();
    if (start.isEmpty()) {
        start = settings_.last_root();
    }
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("写真フォルダの親フォルダを選択"), start);
    if (!chosen.isEmpty()) {
        load_root(QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath()), false);
    }
}

void PhotobookTab::_make_current_row(int row) {
    const QModelIndex cell = folder_rows_->index(row, COL_FOLDER);
    // Setting an index that is already current emits no change, so the folder has to be shown
    // here.
    if (table_->currentIndex() == cell) {
        show_folder(_session.rows()[row].folder);
    } else {
        // The folder is shown through the change of the current cell.
        table_->setCurrentIndex(cell);
    }
}

// Reads the folder path from the cell's PATH_ROLE data and ignores an invalid index.
void PhotobookTab::_on_current_cell(const QModelIndex& current) {
    if (current.isValid()) {
        show_folder(current.data(PATH_ROLE).toString());
    }
}

void PhotobookTab::_move_row(int delta) {
    // The current row and the selection go with the row.
    _session.move_row(table_->currentIndex().row(), delta);
}

// move_rows returns the new index of the first moved row, or a negative value when nothing was
// moved.
void PhotobookTab::_on_rows_dropped(const QList<int>& rows, int target) {
    const int first = _session.move_rows(rows, target);
    if (first < 0) {
        return;
    }
    // The dropped rows end up selected, the first of them current.
    const std::set<int> moved_rows(rows.begin(), rows.end());
    // The set drops duplicates and the range test skips stale indices. For example, rows {4, 4, 9}
    // among 10 rows with first 2 count as 2, so rows 2 to 3 get selected.
    const int count = int(std::count_if(moved_rows.begin(), moved_rows.end(), [this](int row) {
        return row >= 0 && row < int(_session.rows().size());
    }));
    const QItemSelection moved(folder_rows_->index(first, 0),
                               folder_rows_->index(first + count - 1, COL_COUNT_ALL - 1));
    table_->selectionModel()->select(moved, QItemSelectionModel::ClearAndSelect);
    const QModelIndex cell = folder_rows_->index(first, COL_FOLDER);
    if (table_->currentIndex() != cell) {
        // NoUpdate moves the current cell without undoing the selection that was just made.
        table_->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
    }
}

bool PhotobookTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked off, so F4, Alt+Down and Ctrl+Up/Down from the number pad
        // match too.
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Right && key->modifiers() == Qt::NoModifier) {
            return _focus_grid();
        }
        // The form picker of the current row, as a combo box opens its list.
        if ((key->key() == Qt::Key_F4 && mods == Qt::NoModifier) ||
            (key->key() == Qt::Key_Down && mods == Qt::AltModifier)) {
            if (KindCell* cell = table_->kind_cell(table_->currentIndex().row())) {
                cell->combo->showPopup();
            }
            // The key is consumed even when the row has no picker, so it never reaches the table.
            return true;
        }
        if (mods == Qt::ControlModifier &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            _move_row(key->key() == Qt::Key_Up ? -1 : +1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Lists each selected row once, in ascending order. When nothing is selected, every row is
// returned.
QList<int> PhotobookTab::_bulk_rows() const {
    QList<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedIndexes()) {
        if (!rows.contains(index.row())) {
            rows << index.row();
        }
    }
    if (rows.isEmpty()) {
        for (int row = 0; row < int(_session.rows().size()); ++row) {
            rows << row;
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void PhotobookTab::_apply_bulk_kind() {
    bool ok = false;
    // An item without integer data, as in an empty picker, changes nothing.
    const int kind = bulk_kind_->currentData().toInt(&ok);
    if (!ok) {
        return;
    }
    _session.edit_rows(_bulk_rows(), [kind](RowState& row) { row.kind = kind; });
}

void PhotobookTab::_apply_bulk_texts() {
    // Every row gets all four flags from the current check boxes. A column missing from
    // bulk_checks_ reads as false, because operator[] inserts a default value.
    std::map<int, bool> on;
    for (const auto& [col, check] : bulk_checks_) {
        on[col] = check->isChecked();
    }
    _session.edit_rows(_bulk_rows(), [&on](RowState& row) {
        row.with_major = on[COL_MAJOR];
        row.with_minor = on[COL_MINOR];
        row.with_caption = on[COL_CAPTION];
        row.with_date = on[COL_DATE];
    });
}

// With a maximum of 0, the bar shows a busy indicator rather than a fraction.
void PhotobookTab::_show_progress(const QString& text, int maximum, int value) {
    progress_label_->setText(text);
    progress_bar_->setRange(0, maximum);
    _set_progress_value(value);
    progress_row_->show();
}

void PhotobookTab::_hide_progress() {
    progress_row_->hide();
}

// The template named in the settings may have changed, so the offered kinds are read again before
// the rows are renumbered.
void PhotobookTab::on_settings_changed() {
    reload_kinds();
    _renumber();
    _update_status();
}

void PhotobookTab::clear_all() {
    // Each thumbnail loader is told to stop before the cache it fills is cleared.
    for (ThumbLoader* loader : _loaders) {
        loader->stop();
    }
    _current_folder.clear();
    _saved_photo.reset();
    _thumbs.clear();
    _session.clear();
    grid_->clear();
    grid_label_->setText(QStringLiteral("フォルダを選ぶと写真が並びます"));
    path_label_->setText(QStringLiteral("―"));
    _hide_progress();
    _update_status();
    // This text replaces the one that _update_status has just written.
    status_->setText(QStringLiteral("親フォルダを選んでください"));
}

}  // namespace photobook_tab
