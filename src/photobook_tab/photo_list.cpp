// The photo list of the current folder: filling the grid from the photo store and writing
// every change made in the grid back to it.
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "base/path_text.h"
#include "core/capture_time.h"
#include "core/photos.h"
#include "photobook_tab/build_worker.h"
#include "photobook_tab/folder_table.h"
#include "photobook_tab/form_picker.h"
#include "photobook_tab/item_roles.h"
#include "photobook_tab/photo_grid.h"
#include "photobook_tab/photobook_tab.h"
#include "photobook_tab/preview_dialog.h"
#include "photobook_tab/tab_text.h"
#include "settings_store/settings.h"

namespace photobook_tab {

namespace pt = base::path_text;

namespace {

QString path_of(const QListWidgetItem* item) {
    return item->data(PATH_ROLE).toString();
}

}  // namespace

QString PhotobookTab::_label_of(const QString& path, const std::optional<QString>& caption,
                                int number) const {
    QString name = caption ? *caption : photobook_core::make_caption(path, settings_.strip_dup());
    if (name.isEmpty()) {
        name = pt::file_name(path);
    }
    if (_view_mode == QLatin1String(VIEW_LIST) && number > 0) {
        return numbered_name(number, name);
    }
    return name;
}

QPixmap PhotobookTab::numbered_icon(const QPixmap& base, int number, double scale) {
    scale = std::clamp(scale, 1.0, 4.0);
    // Every icon gets the landscape shape of the thumbnail box, a portrait picture centred
    // in it: the grid takes one item's size for all (uniform item sizes), and a narrow
    // first icon would cut every landscape one after it.
    const QSize canvas =
        base.isNull() ? base.size()
                      : QSize(THUMB_W, THUMB_H).scaled(base.size(), Qt::KeepAspectRatioByExpanding);
    const QPoint at((canvas.width() - base.width()) / 2, (canvas.height() - base.height()) / 2);
    QPixmap copy(canvas);
    copy.fill(Qt::transparent);
    QPainter painter(&copy);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(at, base);
    const QString digits = QString::number(number);
    const int height = int(26 * scale);
    const int width = std::max(height, int((14 + 11 * digits.size()) * scale));
    const int offset = int(4 * scale);
    const QRectF badge(at.x() + offset, at.y() + offset, width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(211, 47, 47, 225));
    painter.drawRoundedRect(badge, 6 * scale, 6 * scale);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(std::max(6, int(12 * scale)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, digits);
    painter.end();
    return copy;
}

int PhotobookTab::_current_kind() const {
    const int row = _current_folder.isEmpty() ? -1 : _row_of_folder(_current_folder);
    if (const std::optional<RowState> state = _row_state(row)) {
        return state->kind;
    }
    return settings_.default_kind();
}

std::optional<QString> PhotobookTab::_caption_of(const QString& path) const {
    for (const PhotoEntry& e : _session.photos().list(_current_folder)) {
        if (e.path == path) {
            return e.caption;
        }
    }
    return std::nullopt;
}

void PhotobookTab::_apply_page_layout() {
    const int kind = _current_kind();
    grid_->set_page_layout(kind, page_columns(kind));
}

void PhotobookTab::_on_kind_changed() {
    if (_view_mode == QLatin1String(VIEW_PAGE) && !_current_folder.isEmpty()) {
        _apply_page_layout();
        show_folder(_current_folder);
    }
}

void PhotobookTab::_update_grid_head() {
    if (_current_folder.isEmpty()) {
        return;
    }
    const PhotoList entries = _session.photos().list(_current_folder);
    QString text = grid_heading(pt::file_name(_current_folder), entries.size());
    if (_view_mode == QLatin1String(VIEW_LIST)) {
        text += QStringLiteral("   ［番号・ファイル名 ／ 撮影日時 ／ データサイズ］");
    } else if (_view_mode == QLatin1String(VIEW_PAGE)) {
        const int used = _session.used_count(_current_folder);
        const int kind = std::max(1, _current_kind());
        if (used == 0) {
            text += QStringLiteral("  /  貼る写真がありません(「すべて貼る」で戻せます)");
        } else {
            text += QStringLiteral("  /  %1 で 全 %2 ページ(貼る %3 枚だけを並べています)")
                        .arg(photobook_core::kind_label(kind),
                             QString::number((used + kind - 1) / kind), QString::number(used));
        }
    } else {
        text += QStringLiteral("  /  チェックを外すと貼りません");
    }
    text += QStringLiteral("  /  Enter で拡大  /  ← でフォルダ一覧へ戻る");
    grid_label_->setText(text);
}

void PhotobookTab::_set_item_look(QListWidgetItem* item, bool used) const {
    const QString path = path_of(item);
    item->setData(Qt::BackgroundRole, QVariant());
    if (used) {
        item->setData(Qt::ForegroundRole, QVariant());
        item->setData(Qt::FontRole, QVariant());
        item->setToolTip(path);
    } else {
        item->setForeground(QColor(150, 150, 150));
        QFont font = grid_->font();
        font.setStrikeOut(true);
        item->setFont(font);
        item->setToolTip(QStringLiteral("除外中(貼り付けません) — ") + path);
    }
}

void PhotobookTab::show_folder(const QString& folder) {
    _current_folder = folder;
    _session.set_current_folder(folder);
    _update_grid_head();
    const bool page = _view_mode == QLatin1String(VIEW_PAGE);
    const bool list = _view_mode == QLatin1String(VIEW_LIST);
    if (page) {
        _apply_page_layout();
    }
    PhotoList shown;
    for (const PhotoEntry& e : _session.photos().list(folder)) {
        if (!page || e.used) {
            shown << e;
        }
    }
    const Qt::Alignment align =
        list ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignHCenter | Qt::AlignTop);
    const bool blocked = grid_->blockSignals(true);
    grid_->clear();
    _grid_index.clear();
    QStringList unread;
    for (int i = 0; i < shown.size(); ++i) {
        const PhotoEntry& e = shown[i];
        auto* item = new QListWidgetItem(_label_of(e.path, e.caption, i + 1));
        item->setData(PATH_ROLE, e.path);
        if (list) {
            if (const PhotoFacts* facts = _session.facts(e.path)) {
                _show_facts(item, *facts);
            } else {
                unread << e.path;
            }
        }
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                       Qt::ItemIsDragEnabled);
        item->setCheckState(e.used ? Qt::Checked : Qt::Unchecked);
        item->setTextAlignment(align);
        _set_item_look(item, e.used);
        grid_->addItem(item);
        _grid_index.insert(e.path, QPersistentModelIndex(grid_->model()->index(i, 0)));
        _apply_icon(item, i + 1);
    }
    grid_->blockSignals(blocked);
    if (list) {
        grid_->update_name_column();
        // Dates are read on a worker thread and fill in as they come.
        _session.request_facts(unread);
    } else {
        QStringList missing;
        for (const PhotoEntry& e : shown) {
            if (!_thumbs.contains(_thumb_key(e.path))) {
                missing << e.path;
            }
        }
        _start_thumbs(missing);
    }
}

void PhotobookTab::_show_facts(QListWidgetItem* item, const PhotoFacts& facts) {
    item->setData(DATE_ROLE, facts.taken
                                 ? facts.taken->toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
                                 : QString());
    item->setData(SIZE_ROLE, facts.size >= 0 ? format_size(facts.size) : QString());
}

void PhotobookTab::_on_facts(const QStringList& paths) {
    if (_view_mode != QLatin1String(VIEW_LIST)) {
        return;
    }
    const bool blocked = grid_->blockSignals(true);
    for (const QString& path : paths) {
        QListWidgetItem* item = _grid_item(path);
        const PhotoFacts* facts = _session.facts(path);
        if (item && facts) {
            _show_facts(item, *facts);
        }
    }
    grid_->blockSignals(blocked);
}

QListWidgetItem* PhotobookTab::_grid_item(const QString& path) {
    QPersistentModelIndex index = _grid_index.value(path);
    if (!index.isValid() || grid_->model()->data(index, PATH_ROLE).toString() != path) {
        // A move of the items invalidated it: look once, and remember the answer.
        index = QPersistentModelIndex();
        for (int i = 0; i < grid_->count(); ++i) {
            if (grid_->item(i)->data(PATH_ROLE).toString() == path) {
                index = QPersistentModelIndex(grid_->model()->index(i, 0));
                break;
            }
        }
        if (!index.isValid()) {
            return nullptr;
        }
        _grid_index.insert(path, index);
    }
    return grid_->item(index.row());
}

void PhotobookTab::_on_item_changed(QListWidgetItem* item) {
    if (_current_folder.isEmpty() || !item) {
        return;
    }
    const bool used = item->checkState() == Qt::Checked;
    const bool blocked = grid_->blockSignals(true);
    _set_item_look(item, used);
    grid_->blockSignals(blocked);
    _writing = true;
    _session.set_used(_current_folder, {path_of(item)}, used);
    _writing = false;
    _refresh_pages(!used);
    _update_status();
}

void PhotobookTab::_on_photos_changed(const QString& folder) {
    _update_status();
    if (!_writing && folder == _current_folder) {
        show_folder(folder);
    }
}

void PhotobookTab::_refresh_pages(bool rebuild) {
    if (_view_mode != QLatin1String(VIEW_PAGE)) {
        return;
    }
    _update_grid_head();
    if (rebuild && !_current_folder.isEmpty()) {
        const QString folder = _current_folder;
        QTimer::singleShot(0, this, [this, folder] {
            if (_view_mode == QLatin1String(VIEW_PAGE) && _current_folder == folder) {
                show_folder(folder);
            }
        });
    } else {
        grid_->viewport()->update();
    }
}

void PhotobookTab::_store_current_order() {
    if (_current_folder.isEmpty()) {
        return;
    }
    PhotoList stored = _session.photos().list(_current_folder);
    QSet<QString> seen;
    PhotoList collected;
    for (int i = 0; i < grid_->count(); ++i) {
        const QString path = path_of(grid_->item(i));
        if (seen.contains(path)) {
            continue;
        }
        seen.insert(path);
        for (const PhotoEntry& e : stored) {
            if (e.path == path) {
                collected << e;
                break;
            }
        }
    }
    if (_view_mode == QLatin1String(VIEW_PAGE)) {
        QList<int> slots;
        for (int i = 0; i < stored.size(); ++i) {
            if (stored[i].used) {
                slots << i;
            }
        }
        if (slots.size() != collected.size()) {
            show_folder(_current_folder);
            return;
        }
        for (int k = 0; k < slots.size(); ++k) {
            stored[slots[k]] = collected[k];
        }
        _writing = true;
        _session.set_photo_order(_current_folder, stored);
        _writing = false;
        _renumber();
        return;
    }
    bool appended = false;
    for (const PhotoEntry& e : stored) {
        if (!seen.contains(e.path)) {
            collected << e;
            seen.insert(e.path);
            appended = true;
        }
    }
    _writing = true;
    _session.set_photo_order(_current_folder, collected);
    _writing = false;
    if (appended) {
        show_folder(_current_folder);
    } else {
        _renumber();
    }
}

void PhotobookTab::_renumber() {
    QHash<QString, std::optional<QString>> captions;
    for (const PhotoEntry& e : _session.photos().list(_current_folder)) {
        captions.insert(e.path, e.caption);
    }
    const bool blocked = grid_->blockSignals(true);
    for (int i = 0; i < grid_->count(); ++i) {
        QListWidgetItem* item = grid_->item(i);
        item->setText(_label_of(path_of(item), captions.value(path_of(item)), i + 1));
        _apply_icon(item, i + 1);
    }
    grid_->blockSignals(blocked);
    if (_view_mode == QLatin1String(VIEW_LIST)) {
        grid_->update_name_column();
    }
    _refresh_pages(false);
}

void PhotobookTab::_on_drop_failed(const QString& message) {
    if (!_current_folder.isEmpty()) {
        show_folder(_current_folder);
    }
    status_->setText(message);
}

void PhotobookTab::_set_all(bool used) {
    if (_current_folder.isEmpty()) {
        return;
    }
    _session.set_all_used(_current_folder, used);
}

void PhotobookTab::_exclude_selected() {
    for (QListWidgetItem* item : grid_->selectedItems()) {
        item->setCheckState(Qt::Unchecked);
    }
}

void PhotobookTab::_move_photo_row(int direction) {
    grid_->move_selected(direction * grid_->row_step(), true);
}

void PhotobookTab::_resort(const QString& mode) {
    if (_current_folder.isEmpty()) {
        return;
    }
    if (mode == QLatin1String("date")) {
        _session.sort_by_date(_current_folder);
    } else {
        _session.sort_by_name(_current_folder);
    }
}

void PhotobookTab::_on_context_menu(const QPoint& pos) {
    QListWidgetItem* item = grid_->itemAt(pos);
    if (!item) {
        return;
    }
    QMenu menu(this);
    QAction* to_front = menu.addAction(QStringLiteral("先頭へ移動"));
    QAction* to_back = menu.addAction(QStringLiteral("末尾へ移動"));
    menu.addSeparator();
    QAction* edit =
        menu.addAction(QStringLiteral("シートに書くファイル名を変える(この写真帳の中だけ)"));
    QAction* restore = menu.addAction(QStringLiteral("ファイル名を元に戻す"));
    menu.addSeparator();
    QAction* preview = menu.addAction(QStringLiteral("大きく表示"));
    QAction* chosen = menu.exec(grid_->viewport()->mapToGlobal(pos));
    if (chosen == to_front || chosen == to_back) {
        _move_item(item, chosen == to_front);
    } else if (chosen == edit) {
        _edit_caption(item);
    } else if (chosen == restore) {
        _set_caption(item, std::nullopt);
    } else if (chosen == preview) {
        _on_preview(item);
    }
}

void PhotobookTab::_move_item(QListWidgetItem* item, bool to_front) {
    const int row = grid_->row(item);
    if (row < 0) {
        return;
    }
    const bool blocked = grid_->blockSignals(true);
    QListWidgetItem* taken = grid_->takeItem(row);
    grid_->insertItem(to_front ? 0 : grid_->count(), taken);
    grid_->blockSignals(blocked);
    grid_->setCurrentItem(taken);
    _store_current_order();
}

void PhotobookTab::move_photo(const QString& path, bool to_front) {
    if (QListWidgetItem* item = _grid_item(path)) {
        _move_item(item, to_front);
    }
}

void PhotobookTab::edit_caption(const QString& path) {
    if (QListWidgetItem* item = _grid_item(path)) {
        _edit_caption(item);
    }
}

void PhotobookTab::_edit_caption(QListWidgetItem* item) {
    const QString path = path_of(item);
    const std::optional<QString> caption = _caption_of(path);
    const QString preset =
        caption ? *caption : photobook_core::make_caption(path, settings_.strip_dup());
    bool ok = false;
    const QString text = QInputDialog::getText(
        this, QStringLiteral("シートに書くファイル名を変える"),
        QStringLiteral("シートに書くファイル名(実際のファイル名は変わりません):"),
        QLineEdit::Normal, preset, &ok);
    if (ok) {
        _set_caption(item, text.trimmed());
    }
}

void PhotobookTab::_set_caption(QListWidgetItem* item, const std::optional<QString>& caption) {
    _writing = true;
    _session.set_caption(_current_folder, path_of(item), caption);
    _writing = false;
    _renumber();
}

void PhotobookTab::toggle_view_mode() {
    view_combo_->setCurrentIndex((view_combo_->currentIndex() + 1) % view_combo_->count());
}

void PhotobookTab::_on_view_mode_changed() {
    const QVariant data = view_combo_->currentData();
    const QString mode = data.isValid() ? data.toString() : QString::fromLatin1(VIEW_THUMB);
    if (mode == _view_mode) {
        return;
    }
    _view_mode = mode;
    settings_.set_photo_view_mode(mode);
    if (mode == QLatin1String(VIEW_PAGE)) {
        _apply_page_layout();
    }
    grid_->set_view_mode(mode);
    if (!_current_folder.isEmpty()) {
        show_folder(_current_folder);
    }
}

bool PhotobookTab::_focus_grid() {
    if (grid_->count() == 0) {
        return false;
    }
    if (!grid_->currentItem()) {
        int row = 0;
        if (_saved_photo && _saved_photo->first == _current_folder) {
            row = std::clamp(_saved_photo->second, 0, grid_->count() - 1);
        }
        grid_->setCurrentRow(row);
        grid_->scrollToItem(grid_->item(row));
    }
    grid_->setFocus(Qt::OtherFocusReason);
    return true;
}

void PhotobookTab::_focus_table() {
    if (!_current_folder.isEmpty() && grid_->currentRow() >= 0) {
        _saved_photo = std::make_pair(_current_folder, grid_->currentRow());
    }
    grid_->clear_cursor();
    table_->setFocus(Qt::OtherFocusReason);
}

void PhotobookTab::_on_preview(QListWidgetItem* item) {
    if (!item) {
        return;
    }
    PreviewDialog dialog(path_of(item), this);
    dialog.exec();
}

}  // namespace photobook_tab
