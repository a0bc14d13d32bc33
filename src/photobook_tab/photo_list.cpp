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
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "core/capture_time.h"
#include "base/path_text.h"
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

std::optional<QString> caption_of(const QListWidgetItem* item) {
    const QVariant value = item->data(CAPTION_ROLE);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}

QString path_of(const QListWidgetItem* item) {
    return item->data(PATH_ROLE).toString();
}

}  // namespace

QString PhotobookTab::_label_of(const QString& path, const std::optional<QString>& caption,
                                int number) const {
    QString name = caption ? *caption : photobook_core::make_caption(path, settings.strip_dup());
    if (name.isEmpty()) {
        name = pt::file_name(path);
    }
    if (_view_mode == QLatin1String(VIEW_LIST) && number > 0) {
        return QStringLiteral("%1.  %2").arg(number).arg(name);
    }
    return name;
}

QPixmap PhotobookTab::_numbered(const QPixmap& base, int number, double scale) {
    scale = std::clamp(scale, 1.0, 4.0);
    QPixmap copy(base.size());
    copy.fill(Qt::transparent);
    QPainter painter(&copy);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, base);
    const QString digits = QString::number(number);
    const int height = int(26 * scale);
    const int width = std::max(height, int((14 + 11 * digits.size()) * scale));
    const int offset = int(4 * scale);
    const QRectF badge(offset, offset, width, height);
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
    if (row >= 0) {
        if (auto* cell = qobject_cast<KindCell*>(table->cellWidget(row, COL_KIND))) {
            bool ok = false;
            const int kind = cell->currentData().toInt(&ok);
            if (ok) {
                return kind;
            }
        }
    }
    return settings.default_kind();
}

void PhotobookTab::_apply_page_layout() {
    const int kind = _current_kind();
    grid->set_page_layout(kind, page_columns(kind));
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
    const PhotoList entries = _photos.list(_current_folder);
    QString text = QStringLiteral("%1  (%2 枚)  ドラッグ、または Ctrl+←↑↓→ で順番を入れ替え")
                       .arg(pt::file_name(_current_folder))
                       .arg(entries.size());
    if (_view_mode == QLatin1String(VIEW_LIST)) {
        text += QStringLiteral("   ［番号・ファイル名 ／ 撮影日時 ／ データサイズ］");
    } else if (_view_mode == QLatin1String(VIEW_PAGE)) {
        const int used = _photos.used_count(_current_folder);
        const int kind = std::max(1, _current_kind());
        if (used == 0) {
            text += QStringLiteral("  /  貼る写真がありません(「すべて貼る」で戻せます)");
        } else {
            text += QStringLiteral("  /  %1 で 全 %2 ページ(貼る %3 枚だけを並べています)")
                        .arg(photobook_core::kind_label(kind))
                        .arg((used + kind - 1) / kind)
                        .arg(used);
        }
    } else {
        text += QStringLiteral("  /  チェックを外すと貼りません");
    }
    text += QStringLiteral("  /  Enter で拡大  /  ← でフォルダ一覧へ戻る");
    grid_label->setText(text);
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
        QFont font = grid->font();
        font.setStrikeOut(true);
        item->setFont(font);
        item->setToolTip(QStringLiteral("除外中(貼り付けません) — ") + path);
    }
}

void PhotobookTab::show_folder(const QString& folder) {
    if (folder != _current_folder) {
        _page_cache.clear();
    }
    _current_folder = folder;
    _update_grid_head();
    const bool page = _view_mode == QLatin1String(VIEW_PAGE);
    const bool list = _view_mode == QLatin1String(VIEW_LIST);
    if (page) {
        _apply_page_layout();
    }
    if (list) {
        QStringList paths;
        for (const PhotoEntry& e : _photos.list(folder)) {
            paths << e.path;
        }
        _prepare_meta(paths);
        // Events ran while reading: the user may have moved on to another folder or view.
        if (_current_folder != folder || _view_mode != QLatin1String(VIEW_LIST)) {
            return;
        }
    }
    PhotoList shown;
    for (const PhotoEntry& e : _photos.list(folder)) {
        if (!page || e.used) {
            shown << e;
        }
    }
    const Qt::Alignment align =
        list ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignHCenter | Qt::AlignTop);
    const bool blocked = grid->blockSignals(true);
    grid->clear();
    for (int i = 0; i < shown.size(); ++i) {
        const PhotoEntry& e = shown[i];
        auto* item = new QListWidgetItem(_label_of(e.path, e.caption, i + 1));
        item->setData(PATH_ROLE, e.path);
        if (e.caption) {
            item->setData(CAPTION_ROLE, *e.caption);
        }
        if (list) {
            const auto meta = _meta_cache.value(e.path);
            item->setData(DATE_ROLE, meta.first);
            item->setData(SIZE_ROLE, meta.second);
        }
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                       Qt::ItemIsDragEnabled);
        item->setCheckState(e.used ? Qt::Checked : Qt::Unchecked);
        item->setTextAlignment(align);
        _set_item_look(item, e.used);
        grid->addItem(item);
        _apply_icon(item, i + 1);
    }
    grid->blockSignals(blocked);
    if (list) {
        grid->update_name_column();
        _hide_progress();
    } else {
        const QHash<QString, QPixmap>& cache = _icon_cache();
        QStringList missing;
        for (const PhotoEntry& e : shown) {
            if (!cache.contains(e.path)) {
                missing << e.path;
            }
        }
        _start_thumbs(missing);
    }
}

void PhotobookTab::_prepare_meta(const QStringList& paths) {
    QStringList todo;
    for (const QString& path : paths) {
        if (!_meta_cache.contains(path) && !todo.contains(path)) {
            todo << path;
        }
    }
    if (todo.isEmpty()) {
        return;
    }
    _show_progress(QStringLiteral("撮影日時を読んでいます..."), int(todo.size()));
    for (int i = 0; i < todo.size(); ++i) {
        const QString& path = todo[i];
        if (_meta_cache.contains(path)) {
            continue;  // read by a nested call while events ran
        }
        QString when;
        try {
            when = photobook_core::capture_datetime(path).toString(
                QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        } catch (...) {
            when.clear();
        }
        const QFileInfo info(path);
        const QString size = info.isFile() ? format_size(info.size()) : QString();
        _meta_cache.insert(path, {when, size});
        progress_bar->setValue(i + 1);
        if ((i + 1) % 20 == 0) {
            QApplication::processEvents();
        }
    }
    _hide_progress();
}

void PhotobookTab::_on_item_changed(QListWidgetItem* item) {
    if (_current_folder.isEmpty() || !item) {
        return;
    }
    const bool used = item->checkState() == Qt::Checked;
    const bool blocked = grid->blockSignals(true);
    _set_item_look(item, used);
    grid->blockSignals(blocked);
    if (PhotoEntry* entry = _photos.entry(_current_folder, path_of(item))) {
        entry->used = used;
    }
    _refresh_count(_current_folder);
    _refresh_pages(!used);
    _update_status();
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
        grid->viewport()->update();
    }
}

void PhotobookTab::_store_current_order() {
    if (_current_folder.isEmpty()) {
        return;
    }
    PhotoList stored = _photos.list(_current_folder);
    QSet<QString> seen;
    PhotoList collected;
    for (int i = 0; i < grid->count(); ++i) {
        const QString path = path_of(grid->item(i));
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
        _photos.set(_current_folder, stored);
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
    _photos.set(_current_folder, collected);
    if (appended) {
        show_folder(_current_folder);
    } else {
        _renumber();
    }
}

void PhotobookTab::_renumber() {
    const bool blocked = grid->blockSignals(true);
    for (int i = 0; i < grid->count(); ++i) {
        QListWidgetItem* item = grid->item(i);
        item->setText(_label_of(path_of(item), caption_of(item), i + 1));
        _apply_icon(item, i + 1);
    }
    grid->blockSignals(blocked);
    if (_view_mode == QLatin1String(VIEW_LIST)) {
        grid->update_name_column();
    }
    _refresh_pages(false);
}

void PhotobookTab::_on_drop_failed(const QString& message) {
    if (!_current_folder.isEmpty()) {
        show_folder(_current_folder);
    }
    status->setText(message);
}

void PhotobookTab::_set_all(bool used) {
    if (_current_folder.isEmpty()) {
        return;
    }
    const bool blocked = grid->blockSignals(true);
    for (int i = 0; i < grid->count(); ++i) {
        grid->item(i)->setCheckState(used ? Qt::Checked : Qt::Unchecked);
        _set_item_look(grid->item(i), used);
    }
    grid->blockSignals(blocked);
    PhotoList entries = _photos.list(_current_folder);
    for (PhotoEntry& e : entries) {
        e.used = used;
    }
    _photos.set(_current_folder, entries);
    _refresh_count(_current_folder);
    _refresh_pages(true);
    _update_status();
}

void PhotobookTab::_exclude_selected() {
    for (QListWidgetItem* item : grid->selectedItems()) {
        item->setCheckState(Qt::Unchecked);
    }
}

void PhotobookTab::_move_photo_row(int direction) {
    grid->move_selected(direction * grid->row_step(), true);
}

void PhotobookTab::_resort(const QString& mode) {
    if (_current_folder.isEmpty()) {
        return;
    }
    PhotoList entries = _photos.list(_current_folder);
    if (mode == QLatin1String("date")) {
        // A photo whose file has vanished has no time at all: it goes after every other.
        std::vector<std::pair<std::optional<QDateTime>, PhotoEntry>> keyed;
        for (const PhotoEntry& e : entries) {
            std::optional<QDateTime> when;
            try {
                when = photobook_core::capture_datetime(e.path);
            } catch (...) {
                when.reset();
            }
            keyed.emplace_back(when, e);
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            if (!a.first || !b.first) {
                return a.first.has_value() && !b.first.has_value();
            }
            return *a.first < *b.first;
        });
        entries.clear();
        for (const auto& [when, e] : keyed) {
            entries << e;
        }
    } else {
        const QStringList listed = photobook_core::sort_photos(
            photobook_core::list_photos(_current_folder), pt::file_name(_current_folder));
        QHash<QString, int> position;
        for (int i = 0; i < listed.size(); ++i) {
            position.insert(pt::join(_current_folder, listed[i]), i);
        }
        std::stable_sort(
            entries.begin(), entries.end(), [&](const PhotoEntry& a, const PhotoEntry& b) {
                return position.value(a.path, 1000000) < position.value(b.path, 1000000);
            });
    }
    _photos.set(_current_folder, entries);
    show_folder(_current_folder);
}

void PhotobookTab::_on_context_menu(const QPoint& pos) {
    QListWidgetItem* item = grid->itemAt(pos);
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
    QAction* chosen = menu.exec(grid->viewport()->mapToGlobal(pos));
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
    const int row = grid->row(item);
    if (row < 0) {
        return;
    }
    const bool blocked = grid->blockSignals(true);
    QListWidgetItem* taken = grid->takeItem(row);
    grid->insertItem(to_front ? 0 : grid->count(), taken);
    grid->blockSignals(blocked);
    grid->setCurrentItem(taken);
    _store_current_order();
}

void PhotobookTab::_edit_caption(QListWidgetItem* item) {
    const QString path = path_of(item);
    const std::optional<QString> caption = caption_of(item);
    const QString preset =
        caption ? *caption : photobook_core::make_caption(path, settings.strip_dup());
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
    const bool blocked = grid->blockSignals(true);
    item->setData(CAPTION_ROLE, caption ? QVariant(*caption) : QVariant());
    grid->blockSignals(blocked);
    if (PhotoEntry* entry = _photos.entry(_current_folder, path_of(item))) {
        entry->caption = caption;
    }
    _renumber();
}

void PhotobookTab::toggle_view_mode() {
    view_combo->setCurrentIndex((view_combo->currentIndex() + 1) % view_combo->count());
}

void PhotobookTab::_on_view_mode_changed() {
    const QVariant data = view_combo->currentData();
    const QString mode = data.isValid() ? data.toString() : QString::fromLatin1(VIEW_THUMB);
    if (mode == _view_mode) {
        return;
    }
    _view_mode = mode;
    settings.set_photo_view_mode(mode);
    if (mode == QLatin1String(VIEW_PAGE)) {
        _apply_page_layout();
    }
    grid->set_view_mode(mode);
    if (!_current_folder.isEmpty()) {
        show_folder(_current_folder);
    }
}

bool PhotobookTab::_focus_grid() {
    if (grid->count() == 0) {
        return false;
    }
    if (!grid->currentItem()) {
        int row = 0;
        if (_saved_photo && _saved_photo->first == _current_folder) {
            row = std::clamp(_saved_photo->second, 0, grid->count() - 1);
        }
        grid->setCurrentRow(row);
        grid->scrollToItem(grid->item(row));
    }
    grid->setFocus(Qt::OtherFocusReason);
    return true;
}

void PhotobookTab::_focus_table() {
    if (!_current_folder.isEmpty() && grid->currentRow() >= 0) {
        _saved_photo = std::make_pair(_current_folder, grid->currentRow());
    }
    grid->clear_cursor();
    table->setFocus(Qt::OtherFocusReason);
}

void PhotobookTab::_on_preview(QListWidgetItem* item) {
    if (!item) {
        return;
    }
    PreviewDialog dialog(path_of(item), this);
    dialog.exec();
}

}  // namespace photobook_tab
