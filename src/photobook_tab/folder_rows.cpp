// The folder rows of the photobook tab: making, reading, loading, moving and bulk changes.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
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
    const QString path = settings.template_path();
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
    bulk_kind->clear();
    for (int kind : _kinds) {
        bulk_kind->addItem(photobook_core::kind_label(kind), kind);
    }
    const int preset = bulk_kind->findData(settings.default_kind());
    if (preset >= 0) {
        bulk_kind->setCurrentIndex(preset);
    }
}

KindCell* PhotobookTab::_make_kind_combo(int kind) {
    auto* cell = new KindCell(_kinds, _kind_shapes, kind);
    connect(cell->combo, &QComboBox::currentIndexChanged, this, &PhotobookTab::_on_kind_changed);
    return cell;
}

QTableWidgetItem* PhotobookTab::_count_item(const QString& folder) const {
    const PhotoList entries = _photos.list(folder);
    auto* item = new QTableWidgetItem(
        QString::asprintf("%d / %d", _photos.used_count(folder), int(entries.size())));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

void PhotobookTab::_refresh_count(const QString& folder) {
    const int row = _row_of_folder(folder);
    if (row < 0) {
        return;
    }
    const bool blocked = table->blockSignals(true);
    table->setItem(row, COL_COUNT, _count_item(folder));
    table->blockSignals(blocked);
    table->viewport()->update();
}

int PhotobookTab::_row_of_folder(const QString& folder) const {
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* cell = table->item(row, COL_FOLDER);
        if (cell && cell->data(PATH_ROLE).toString() == folder) {
            return row;
        }
    }
    return -1;
}

void PhotobookTab::_insert_row(int row, const QString& folder, int kind, const QString& minor,
                               bool with_date, bool use, bool with_major, bool with_minor,
                               bool with_caption) {
    table->insertRow(row);
    auto* use_item =
        check_item(use, QStringLiteral("チェックを外すと、このフォルダのシートは作りません"));
    use_item->setData(PATH_ROLE, folder);
    table->setItem(row, COL_USE, use_item);

    auto* folder_item = new QTableWidgetItem(base_name(folder));
    folder_item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    folder_item->setData(PATH_ROLE, folder);
    folder_item->setToolTip(folder);
    table->setItem(row, COL_FOLDER, folder_item);

    table->setCellWidget(row, COL_KIND, _make_kind_combo(kind));

    auto* minor_item = new QTableWidgetItem(minor);
    minor_item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable |
                         Qt::ItemIsUserCheckable);
    minor_item->setCheckState(with_minor ? Qt::Checked : Qt::Unchecked);
    minor_item->setToolTip(
        QStringLiteral("シートに書くサブタイトル(小分類)。直接書き換えられます。\n"
                       "チェックを外すと書きません"));
    table->setItem(row, COL_MINOR, minor_item);
    table->setItem(
        row, COL_MAJOR,
        check_item(with_major, QStringLiteral("上の「タイトル」をこのシートに書きます")));
    table->setItem(row, COL_CAPTION,
                   check_item(with_caption, QStringLiteral("写真のファイル名をシートに書きます")));
    table->setItem(row, COL_DATE,
                   check_item(with_date, QStringLiteral("撮影日時をシートに書きます"
                                                        "(書き方は「設定」で変えられます)")));
    table->setItem(row, COL_COUNT, _count_item(folder));
}

std::optional<RowState> PhotobookTab::_row_state(int row) const {
    const QTableWidgetItem* folder_item = table->item(row, COL_FOLDER);
    if (!folder_item) {
        return std::nullopt;
    }
    RowState state;
    state.folder = folder_item->data(PATH_ROLE).toString();
    state.kind = settings.default_kind();
    if (auto* cell = qobject_cast<KindCell*>(table->cellWidget(row, COL_KIND))) {
        bool ok = false;
        const int kind = cell->currentData().toInt(&ok);
        if (ok) {
            state.kind = kind;
        }
    }
    const QTableWidgetItem* minor = table->item(row, COL_MINOR);
    state.minor = minor ? minor->text() : QString();
    state.with_minor = ticked(minor, true);
    state.with_major = ticked(table->item(row, COL_MAJOR), true);
    state.with_caption = ticked(table->item(row, COL_CAPTION), true);
    state.with_date = ticked(table->item(row, COL_DATE), false);
    state.use = ticked(table->item(row, COL_USE), true);
    return state;
}

void PhotobookTab::_sync_photos(const QString& folder) {
    QStringList listed;
    for (const QString& name :
         photobook_core::sort_photos(photobook_core::list_photos(folder), base_name(folder))) {
        listed << pt::join(folder, name);
    }
    const PhotoList stored = _photos.list(folder);
    PhotoList fresh;
    if (stored.isEmpty()) {
        for (const QString& path : listed) {
            fresh << PhotoEntry{path, true, std::nullopt};
        }
        _photos.set(folder, fresh);
        return;
    }
    const QSet<QString> on_disk(listed.begin(), listed.end());
    QSet<QString> kept;
    for (const PhotoEntry& entry : stored) {
        if (on_disk.contains(entry.path) && !kept.contains(entry.path)) {
            fresh << entry;
            kept.insert(entry.path);
        }
    }
    for (const QString& path : listed) {
        if (!kept.contains(path)) {
            fresh << PhotoEntry{path, true, std::nullopt};
        }
    }
    _photos.set(folder, fresh);
}

void PhotobookTab::load_root(const QString& new_root, bool keep) {
    if (new_root.isEmpty() || !QFileInfo(new_root).isDir() || _loading) {
        return;
    }
    _loading = true;
    _load_cancelled = false;
    build_btn->setEnabled(false);
    root = new_root;
    settings.set_last_root(root);
    path_label->setText(root);

    const bool keep_title = keep && (_major_edited || !major_edit->text().trimmed().isEmpty());
    if (!keep_title) {
        major_edit->setText(photobook_core::strip_date_prefix(base_name(root)));
        if (!keep) {
            _major_edited = false;
        }
    }
    _fill_outname(!keep);
    _show_progress(QStringLiteral("フォルダを読み込んでいます..."));
    if (_load_cancelled) {
        _loading = false;
        return;
    }
    const QStringList folders = photobook_core::detect_photo_folders(root);
    if (!keep) {
        _photos.clear();
        _thumb_cache.clear();
        _page_cache.clear();
        _meta_cache.clear();
    }

    // The old rows go now; the grid must not keep showing a folder they no longer hold.
    _current_folder.clear();
    grid->clear();
    const bool blocked = table->blockSignals(true);
    table->setRowCount(0);
    progress_bar->setRange(0, int(folders.size()));
    const int kind = settings.default_kind();
    for (int i = 0; i < folders.size(); ++i) {
        const QString& folder = folders[i];
        _sync_photos(folder);
        _insert_row(table->rowCount(), folder, kind, base_name(folder), false, true);
        progress_bar->setValue(i + 1);
        if ((i + 1) % 5 == 0) {
            QApplication::processEvents();
            if (_load_cancelled) {
                break;
            }
        }
    }
    table->blockSignals(blocked);
    _loading = false;
    if (_load_cancelled) {
        return;
    }
    _hide_progress();
    if (table->rowCount() > 0) {
        table->setCurrentCell(0, COL_FOLDER);
        const QString first = table->item(0, COL_FOLDER)->data(PATH_ROLE).toString();
        if (_current_folder != first) {
            show_folder(first);
        }
    } else {
        _show_no_folders();
    }
    _update_status();
}

void PhotobookTab::_show_no_folders() {
    _current_folder.clear();
    grid->clear();
    grid_label->setText(QStringLiteral("写真の入ったフォルダが見つかりませんでした"));
}

QString PhotobookTab::_default_out_stem() const {
    const QString name = root.isEmpty() ? QString() : base_name(root);
    return (name.isEmpty() ? QStringLiteral("写真帳") : name) + QStringLiteral("_写真帳");
}

void PhotobookTab::_fill_outname(bool force) {
    if (force || !_outname_edited || outname_edit->text().trimmed().isEmpty()) {
        outname_edit->setText(_default_out_stem());
        _outname_edited = false;
    }
}

void PhotobookTab::_reset_outname() {
    outname_edit->setText(_default_out_stem());
    _outname_edited = false;
}

void PhotobookTab::choose_root() {
    QString start = root;
    if (start.isEmpty()) {
        start = settings.last_root();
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
    const QTableWidgetItem* folder_item = table->item(row, COL_FOLDER);
    if (folder_item) {
        show_folder(folder_item->data(PATH_ROLE).toString());
    }
}

void PhotobookTab::_move_row(int delta) {
    const int row = table->currentRow();
    const int target = row + delta;
    if (row < 0 || target < 0 || target >= table->rowCount()) {
        return;
    }
    const std::optional<RowState> state = _row_state(row);
    if (!state) {
        return;
    }
    const bool blocked = table->blockSignals(true);
    table->removeRow(row);
    _insert_row(target, state->folder, state->kind, state->minor, state->with_date, state->use,
                state->with_major, state->with_minor, state->with_caption);
    table->blockSignals(blocked);
    table->setCurrentCell(target, COL_FOLDER);
}

void PhotobookTab::_on_rows_dropped(const QList<int>& rows, int target) {
    std::vector<RowState> states;
    for (int row = 0; row < table->rowCount(); ++row) {
        const std::optional<RowState> state = _row_state(row);
        if (!state) {
            return;
        }
        states.push_back(*state);
    }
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
    _rebuild_rows(order, index);
}

void PhotobookTab::_rebuild_rows(const std::vector<RowState>& states, int current) {
    const bool blocked = table->blockSignals(true);
    table->setRowCount(0);
    for (const RowState& s : states) {
        _insert_row(table->rowCount(), s.folder, s.kind, s.minor, s.with_date, s.use, s.with_major,
                    s.with_minor, s.with_caption);
    }
    table->blockSignals(blocked);
    if (table->rowCount() > 0) {
        const int row = std::clamp(current, 0, table->rowCount() - 1);
        table->setCurrentCell(row, COL_FOLDER);
        const QString folder = table->item(row, COL_FOLDER)->data(PATH_ROLE).toString();
        if (_current_folder != folder) {
            show_folder(folder);
        }
    }
    _update_status();
}

bool PhotobookTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Right && key->modifiers() == Qt::NoModifier) {
            return _focus_grid();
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
    for (const QModelIndex& index : table->selectionModel()->selectedIndexes()) {
        rows.insert(index.row());
    }
    QPalette palette = table->palette();
    if (rows.size() > 1) {
        palette.setColor(QPalette::Highlight, QColor(0x2e, 0x7d, 0x32));
        palette.setColor(QPalette::HighlightedText, Qt::white);
    } else {
        palette.setColor(QPalette::Highlight, Qt::transparent);
        palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
    }
    table->setPalette(palette);
}

QList<int> PhotobookTab::_bulk_rows() const {
    QList<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedIndexes()) {
        if (!rows.contains(index.row())) {
            rows << index.row();
        }
    }
    if (rows.isEmpty()) {
        for (int row = 0; row < table->rowCount(); ++row) {
            rows << row;
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void PhotobookTab::_apply_bulk_kind() {
    const QVariant kind = bulk_kind->currentData();
    for (int row : _bulk_rows()) {
        if (auto* cell = qobject_cast<KindCell*>(table->cellWidget(row, COL_KIND))) {
            const int index = cell->findData(kind);
            if (index >= 0) {
                cell->setCurrentIndex(index);
            }
        }
    }
}

void PhotobookTab::_apply_bulk_texts() {
    const bool blocked = table->blockSignals(true);
    for (int row : _bulk_rows()) {
        for (const auto& [col, check] : bulk_checks) {
            if (QTableWidgetItem* item = table->item(row, col)) {
                item->setCheckState(check->isChecked() ? Qt::Checked : Qt::Unchecked);
            }
        }
    }
    table->blockSignals(blocked);
    table->viewport()->update();
    _update_status();
}

void PhotobookTab::_show_progress(const QString& text, int maximum, int value) {
    progress_label->setText(text);
    progress_bar->setRange(0, maximum);
    progress_bar->setValue(value);
    progress_row->show();
    QApplication::processEvents();
}

void PhotobookTab::_hide_progress() {
    progress_row->hide();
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
    if (_loading) {
        _load_cancelled = true;
    }
    root.clear();
    _current_folder.clear();
    _saved_photo.reset();
    _photos.clear();
    _thumb_cache.clear();
    _page_cache.clear();
    _meta_cache.clear();
    const bool blocked = table->blockSignals(true);
    table->setRowCount(0);
    table->blockSignals(blocked);
    grid->clear();
    grid_label->setText(QStringLiteral("フォルダを選ぶと写真が並びます"));
    path_label->setText(QStringLiteral("―"));
    major_edit->clear();
    outname_edit->clear();
    _major_edited = false;
    _outname_edited = false;
    _hide_progress();
    _update_status();
    status->setText(QStringLiteral("親フォルダを選んでください"));
}

}  // namespace photobook_tab
