// The folder rows of the photobook tab: making, reading, loading, moving and bulk changes.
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
#include <QSet>
#include <algorithm>
#include <exception>

#include "base/path_text.h"
#include "core/photos.h"
#include "core/template_layout.h"
#include "photobook_tab/build_worker.h"
#include "photobook_tab/folder_table.h"
#include "photobook_tab/form_picker.h"
#include "photobook_tab/item_roles.h"
#include "photobook_tab/path_moves.h"
#include "photobook_tab/photo_grid.h"
#include "photobook_tab/photobook_tab.h"
#include "photobook_tab/thumb_loader.h"
#include "settings_store/settings.h"

namespace photobook_tab {

namespace pt = base::path_text;

namespace {

QString base_name(const QString& path) {
    return pt::file_name(path);
}

QTableWidgetItem* check_item(bool checked, const QString& tip) {
    auto* item = new QTableWidgetItem();
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    if (!tip.isEmpty()) {
        item->setToolTip(tip);
    }
    return item;
}

bool ticked(const QTableWidgetItem* item, bool missing) {
    return item ? item->checkState() == Qt::Checked : missing;
}

}  // namespace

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
}

KindCell* PhotobookTab::_make_kind_combo(int kind) {
    auto* cell = new KindCell(_kinds, _kind_shapes, kind);
    connect(cell->combo, &QComboBox::currentIndexChanged, this, [this, cell] {
        for (int row = 0; row < table_->rowCount(); ++row) {
            if (table_->cellWidget(row, COL_KIND) == cell) {
                _write_back_row(row);
                break;
            }
        }
        _on_kind_changed();
    });
    return cell;
}

QTableWidgetItem* PhotobookTab::_count_item(const QString& folder) const {
    auto* item = new QTableWidgetItem(QString::asprintf(
        "%d / %d", _session.used_count(folder), int(_session.photos().list(folder).size())));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

void PhotobookTab::_refresh_count(const QString& folder) {
    const int row = _row_of_folder(folder);
    if (row < 0) {
        return;
    }
    const bool blocked = table_->blockSignals(true);
    table_->setItem(row, COL_COUNT, _count_item(folder));
    table_->blockSignals(blocked);
    table_->viewport()->update();
}

int PhotobookTab::_row_of_folder(const QString& folder) const {
    const std::vector<RowState>& rows = _session.rows();
    for (int row = 0; row < int(rows.size()); ++row) {
        if (rows[row].folder == folder) {
            return row;
        }
    }
    return -1;
}

void PhotobookTab::_insert_row(int row, const RowState& s) {
    table_->insertRow(row);
    auto* use_item =
        check_item(s.use, QStringLiteral("チェックを外すと、このフォルダのシートは作りません"));
    use_item->setData(PATH_ROLE, s.folder);
    table_->setItem(row, COL_USE, use_item);

    auto* folder_item = new QTableWidgetItem(base_name(s.folder));
    folder_item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    folder_item->setData(PATH_ROLE, s.folder);
    folder_item->setToolTip(s.folder);
    table_->setItem(row, COL_FOLDER, folder_item);

    table_->setCellWidget(row, COL_KIND, _make_kind_combo(s.kind));

    auto* minor_item = new QTableWidgetItem(s.minor);
    minor_item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable |
                         Qt::ItemIsUserCheckable);
    minor_item->setCheckState(s.with_minor ? Qt::Checked : Qt::Unchecked);
    minor_item->setToolTip(
        QStringLiteral("シートに書くサブタイトル(小分類)。直接書き換えられます。\n"
                       "チェックを外すと書きません"));
    table_->setItem(row, COL_MINOR, minor_item);
    table_->setItem(
        row, COL_MAJOR,
        check_item(s.with_major, QStringLiteral("上の「タイトル」をこのシートに書きます")));
    table_->setItem(
        row, COL_CAPTION,
        check_item(s.with_caption, QStringLiteral("写真のファイル名をシートに書きます")));
    table_->setItem(row, COL_DATE,
                    check_item(s.with_date, QStringLiteral("撮影日時をシートに書きます"
                                                           "(書き方は「設定」で変えられます)")));
    table_->setItem(row, COL_COUNT, _count_item(s.folder));
}

std::optional<RowState> PhotobookTab::_row_state(int row) const {
    const std::vector<RowState>& rows = _session.rows();
    if (row < 0 || row >= int(rows.size())) {
        return std::nullopt;
    }
    return rows[row];
}

std::optional<RowState> PhotobookTab::_read_row(int row) const {
    std::optional<RowState> state = _row_state(row);
    if (!state || row >= table_->rowCount()) {
        return state;
    }
    if (auto* cell = qobject_cast<KindCell*>(table_->cellWidget(row, COL_KIND))) {
        bool ok = false;
        const int kind = cell->currentData().toInt(&ok);
        if (ok) {
            state->kind = kind;
        }
    }
    if (const QTableWidgetItem* minor = table_->item(row, COL_MINOR)) {
        state->minor = minor->text();
        state->with_minor = ticked(minor, true);
    }
    state->with_major = ticked(table_->item(row, COL_MAJOR), state->with_major);
    state->with_caption = ticked(table_->item(row, COL_CAPTION), state->with_caption);
    state->with_date = ticked(table_->item(row, COL_DATE), state->with_date);
    state->use = ticked(table_->item(row, COL_USE), state->use);
    return state;
}

void PhotobookTab::_write_back_row(int row) {
    if (const std::optional<RowState> state = _read_row(row)) {
        _writing = true;
        _session.set_row(row, *state);
        _writing = false;
    }
    _update_status();
}

void PhotobookTab::_refill_table() {
    const int current = table_->currentRow();
    const bool blocked = table_->blockSignals(true);
    table_->setRowCount(0);
    const std::vector<RowState>& rows = _session.rows();
    for (int i = 0; i < int(rows.size()); ++i) {
        _insert_row(i, rows[i]);
    }
    if (current >= 0 && current < table_->rowCount()) {
        table_->setCurrentCell(current, COL_FOLDER);
    }
    table_->blockSignals(blocked);
}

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

void PhotobookTab::_on_session_reset() {
    path_label_->setText(_session.root().isEmpty() ? QStringLiteral("―") : _session.root());
    _refill_table();
    if (_session.root().isEmpty()) {
        _current_folder.clear();
        grid_->clear();
        grid_label_->setText(QStringLiteral("フォルダを選ぶと写真が並びます"));
        _update_status();
        return;
    }
    if (table_->rowCount() > 0) {
        int row = _row_of_folder(_session.current_folder());
        if (row < 0) {
            row = 0;
        }
        const bool blocked = table_->blockSignals(true);
        table_->setCurrentCell(row, COL_FOLDER);
        table_->blockSignals(blocked);
        show_folder(_session.rows()[row].folder);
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

void PhotobookTab::_on_rows_changed() {
    if (!_writing) {
        _refill_table();
    }
    _update_status();
}

void PhotobookTab::apply_moves(const PathMoves& moves) {
    _session.apply_moves(moves);
}

void PhotobookTab::_show_no_folders() {
    _current_folder.clear();
    grid_->clear();
    grid_label_->setText(QStringLiteral("写真の入ったフォルダが見つかりませんでした"));
}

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

void PhotobookTab::_on_row_changed(int row, int, int, int) {
    if (row < 0) {
        return;
    }
    const QTableWidgetItem* folder_item = table_->item(row, COL_FOLDER);
    if (folder_item) {
        show_folder(folder_item->data(PATH_ROLE).toString());
    }
}

void PhotobookTab::_move_row(int delta) {
    const int row = table_->currentRow();
    const int target = row + delta;
    if (row < 0 || target < 0 || target >= table_->rowCount()) {
        return;
    }
    _session.move_row(row, delta);
    table_->setCurrentCell(target, COL_FOLDER);
}

void PhotobookTab::_on_rows_dropped(const QList<int>& rows, int target) {
    const std::vector<RowState>& states = _session.rows();
    QList<int> dropped;
    for (int row : rows) {
        if (row >= 0 && row < int(states.size()) && !dropped.contains(row)) {
            dropped << row;
        }
    }
    if (dropped.isEmpty()) {
        return;
    }
    std::sort(dropped.begin(), dropped.end());
    std::vector<RowState> moving;
    std::vector<RowState> rest;
    int above = 0;
    for (int row = 0; row < int(states.size()); ++row) {
        if (dropped.contains(row)) {
            moving.push_back(states[row]);
            above += row < target ? 1 : 0;
        } else {
            rest.push_back(states[row]);
        }
    }
    const int index = std::clamp(target - above, 0, int(rest.size()));
    std::vector<RowState> order(rest.begin(), rest.begin() + index);
    order.insert(order.end(), moving.begin(), moving.end());
    order.insert(order.end(), rest.begin() + index, rest.end());
    _session.set_rows(order);
    if (table_->rowCount() > 0) {
        const int row = std::clamp(index, 0, table_->rowCount() - 1);
        table_->setCurrentCell(row, COL_FOLDER);
        const QString folder = _session.rows()[row].folder;
        if (_current_folder != folder) {
            show_folder(folder);
        }
    }
}

bool PhotobookTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Right && key->modifiers() == Qt::NoModifier) {
            return _focus_grid();
        }
        // The form picker of the current row, as a combo box opens its list.
        if ((key->key() == Qt::Key_F4 && mods == Qt::NoModifier) ||
            (key->key() == Qt::Key_Down && mods == Qt::AltModifier)) {
            if (auto* cell =
                    qobject_cast<KindCell*>(table_->cellWidget(table_->currentRow(), COL_KIND))) {
                cell->combo->showPopup();
            }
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

void PhotobookTab::_sync_table_highlight() {
    QSet<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedIndexes()) {
        rows.insert(index.row());
    }
    QPalette palette = table_->palette();
    if (rows.size() > 1) {
        palette.setColor(QPalette::Highlight, QColor(0x2e, 0x7d, 0x32));
        palette.setColor(QPalette::HighlightedText, Qt::white);
    } else {
        palette.setColor(QPalette::Highlight, Qt::transparent);
        palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
    }
    table_->setPalette(palette);
}

QList<int> PhotobookTab::_bulk_rows() const {
    QList<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedIndexes()) {
        if (!rows.contains(index.row())) {
            rows << index.row();
        }
    }
    if (rows.isEmpty()) {
        for (int row = 0; row < table_->rowCount(); ++row) {
            rows << row;
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void PhotobookTab::_apply_bulk_kind() {
    bool ok = false;
    const int kind = bulk_kind_->currentData().toInt(&ok);
    if (!ok) {
        return;
    }
    std::vector<RowState> rows = _session.rows();
    for (int row : _bulk_rows()) {
        if (row < int(rows.size())) {
            rows[row].kind = kind;
        }
    }
    _session.set_rows(rows);
    _on_kind_changed();
}

void PhotobookTab::_apply_bulk_texts() {
    std::vector<RowState> rows = _session.rows();
    for (int row : _bulk_rows()) {
        if (row >= int(rows.size())) {
            continue;
        }
        RowState& s = rows[row];
        for (const auto& [col, check] : bulk_checks_) {
            const bool on = check->isChecked();
            switch (col) {
                case COL_MAJOR:
                    s.with_major = on;
                    break;
                case COL_MINOR:
                    s.with_minor = on;
                    break;
                case COL_CAPTION:
                    s.with_caption = on;
                    break;
                case COL_DATE:
                    s.with_date = on;
                    break;
                default:
                    break;
            }
        }
    }
    _session.set_rows(rows);
}

void PhotobookTab::_show_progress(const QString& text, int maximum, int value) {
    progress_label_->setText(text);
    progress_bar_->setRange(0, maximum);
    _set_progress_value(value);
    progress_row_->show();
}

void PhotobookTab::_hide_progress() {
    progress_row_->hide();
}

void PhotobookTab::on_settings_changed() {
    reload_kinds();
    _renumber();
    _update_status();
}

void PhotobookTab::clear_all() {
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
    status_->setText(QStringLiteral("親フォルダを選んでください"));
}

}  // namespace photobook_tab
