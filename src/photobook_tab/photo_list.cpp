// The photo list of the current folder: what the grid shows of it, and the edits made in
// the grid, which all go to the session.
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <algorithm>

#include "base/path_text.h"
#include "core/blackboard_fields.h"
#include "core/photos.h"
#include "photobook_tab/folder_table.h"
#include "photobook_tab/item_roles.h"
#include "photobook_tab/photo_grid.h"
#include "photobook_tab/photo_list_model.h"
#include "photobook_tab/photobook_tab.h"
#include "photobook_tab/preview_dialog.h"
#include "photobook_tab/tab_text.h"
#include "settings_store/settings.h"

namespace photobook_tab {

namespace pt = base::path_text;

// Photos per page for the current folder: the kind in its table row, or the settings' default when
// no folder is shown or its row has no state.
int PhotobookTab::_current_kind() const {
    const int row = _current_folder.isEmpty() ? -1 : _row_of_folder(_current_folder);
    if (const std::optional<RowState> state = _row_state(row)) {
        return state->kind;
    }
    return settings_.default_kind();
}

// Looks the photo up in the session's list for the current folder. nullopt means the photo is not
// there or has no caption of its own.
std::optional<QString> PhotobookTab::_caption_of(const QString& path) const {
    for (const PhotoEntry& e : _session.photos().list(_current_folder)) {
        if (e.path == path) {
            return e.caption;
        }
    }
    return std::nullopt;
}

// The kind doubles as the number of photos per printed page; its columns come from page_columns.
void PhotobookTab::_apply_page_layout() {
    const int kind = _current_kind();
    grid_->set_page_layout(kind, page_columns(kind));
}

// Only page view depends on the kind, so other views ignore the change. The folder is shown again
// so that the rows and the page count in the heading follow the new kind.
void PhotobookTab::_on_kind_changed() {
    if (_view_mode == QLatin1String(VIEW_PAGE) && !_current_folder.isEmpty()) {
        _apply_page_layout();
        show_folder(_current_folder);
    }
}

// The heading gives the folder name and photo count, then a hint for the view. Page view rounds
// the page count up: 7 photos to paste at 3 a page make (7 + 2) / 3 = 3 pages, and max(1, …) keeps
// the divisor above zero.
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

// Any mode other than page or list maps to Thumb, matching how the grid treats unknown keys.
PhotoView PhotobookTab::_photo_view() const {
    if (_view_mode == QLatin1String(VIEW_PAGE)) {
        return PhotoView::Page;
    }
    return _view_mode == QLatin1String(VIEW_LIST) ? PhotoView::List : PhotoView::Thumb;
}

// In page view the layout is set before the model refills, so the grid already has it when the new
// rows arrive.
void PhotobookTab::show_folder(const QString& folder) {
    _current_folder = folder;
    _session.set_current_folder(folder);
    _update_grid_head();
    if (_view_mode == QLatin1String(VIEW_PAGE)) {
        _apply_page_layout();
    }
    _photo_model->show(folder, _photo_view());
    // Dates and blackboards are read on a worker thread and fill in as they come: the
    // list view's columns, and in every view the blackboard's mark and caption.
    QStringList unread;
    for (int row = 0; row < _photo_model->rowCount(); ++row) {
        const QString path = _photo_model->path_at(row);
        if (!_session.facts(path)) {
            unread << path;
        }
    }
    _session.request_facts(unread);
    // List view shows no icons, so thumbnails are started only in the other views, and only for
    // paths not yet cached under this view's key.
    if (_view_mode != QLatin1String(VIEW_LIST)) {
        QStringList missing;
        for (int row = 0; row < _photo_model->rowCount(); ++row) {
            const QString path = _photo_model->path_at(row);
            if (!_thumbs.contains(_thumb_key(path))) {
                missing << path;
            }
        }
        _start_thumbs(missing);
    }
}

// The model redraws only the shown rows whose facts changed.
void PhotobookTab::_on_facts(const QStringList& paths) {
    _photo_model->facts_arrived(paths);
}

// The status always updates; the heading is rewritten only for the shown folder, because its
// counts describe that folder alone.
void PhotobookTab::_on_photos_changed(const QString& folder) {
    _update_status();
    if (folder == _current_folder) {
        _update_grid_head();
    }
}

// Hands the caption settings to the model, which redraws its labels only when a value actually
// changed.
void PhotobookTab::_renumber() {
    _photo_model->set_strip_dup(settings_.strip_dup());
    _photo_model->set_caption_field(settings_.caption_field());
}

// Refills the grid from the session so the rows match the stored order again, then shows the
// message.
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

// Acts on the selection only; with nothing selected, set_used gets an empty list and does nothing.
void PhotobookTab::_exclude_selected() {
    _photo_model->set_used(grid_->selected_rows(), false);
}

// Moves by one visual row: at 4 items a row, direction -1 gives a delta of -4, and in list view
// row_step is 1. With clamp on, a move past either end stops at that end.
void PhotobookTab::_move_photo_row(int direction) {
    grid_->move_selected(direction * grid_->row_step(), true);
}

// Any mode other than "date" sorts by name.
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

// Acts only on a right click over a photo. The keys are shown in the menu as shortcut hints next
// to the flag entries.
void PhotobookTab::_on_context_menu(const QPoint& pos) {
    const QString path = grid_->indexAt(pos).data(PATH_ROLE).toString();
    if (path.isEmpty()) {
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
    // The delivery flags, for the selection when the photo is in it, as the keys do.
    const auto flag_action = [&](const QString& text, DeliveryFlag flag, const QString& key) {
        QAction* action = menu.addAction(text);
        action->setCheckable(true);
        action->setChecked(_session.delivery_flag(path, flag));
        action->setShortcut(QKeySequence(key));
        action->setShortcutVisibleInContextMenu(true);
        return action;
    };
    QAction* representative = flag_action(QStringLiteral("代表写真（電子納品）"),
                                          DeliveryFlag::representative, QStringLiteral("D"));
    QAction* frequency = flag_action(QStringLiteral("提出頻度写真（電子納品）"),
                                     DeliveryFlag::frequency, QStringLiteral("H"));
    menu.addSeparator();
    QAction* preview = menu.addAction(QStringLiteral("大きく表示"));
    QAction* chosen = menu.exec(grid_->viewport()->mapToGlobal(pos));
    // Triggering a checkable action has already flipped it, so isChecked gives the new state for
    // every photo acted on. The clicked photo alone is used when it lies outside the selection.
    if (chosen == representative || chosen == frequency) {
        const int row = _photo_model->row_of(path);
        std::vector<int> rows = grid_->selected_rows();
        if (std::find(rows.begin(), rows.end(), row) == rows.end()) {
            rows = {row};
        }
        QStringList paths;
        for (const int r : rows) {
            paths << _photo_model->path_at(r);
        }
        _session.set_delivery_flag(paths,
                                   chosen == representative ? DeliveryFlag::representative
                                                            : DeliveryFlag::frequency,
                                   chosen->isChecked());
    } else if (chosen == to_front || chosen == to_back) {
        move_photo(path, chosen == to_front);
    } else if (chosen == edit) {
        edit_caption(path);
    } else if (chosen == restore) {
        _set_caption(path, std::nullopt);
    } else if (chosen == preview) {
        _on_preview(path);
    }
}

// Moving to the back passes count - 1, which move_rows clamps to the rows left once the photo is
// taken out: with 10 rows that is 9, the last place. The returned first row of the moved block
// becomes the only selected row and the current one.
void PhotobookTab::move_photo(const QString& path, bool to_front) {
    const int row = _photo_model->row_of(path);
    if (row < 0) {
        return;
    }
    const int first = _photo_model->move_rows({row}, to_front ? 0 : grid_->count() - 1);
    if (first >= 0) {
        grid_->select_rows({first}, first);
    }
}

// Prefills the dialog with the photo's own caption, else with the default caption the list would
// show. Cancel changes nothing; accepted text is stored trimmed.
void PhotobookTab::edit_caption(const QString& path) {
    if (_photo_model->row_of(path) < 0) {
        return;
    }
    const std::optional<QString> caption = _caption_of(path);
    const PhotoFacts* facts = _session.facts(path);
    const QString preset = caption
                               ? *caption
                               : photobook_core::default_caption(
                                     path, settings_.strip_dup(), settings_.caption_field(),
                                     facts && facts->blackboard ? &*facts->blackboard : nullptr);
    bool ok = false;
    const QString text = QInputDialog::getText(
        this, QStringLiteral("シートに書くファイル名を変える"),
        QStringLiteral("シートに書くファイル名(実際のファイル名は変わりません):"),
        QLineEdit::Normal, preset, &ok);
    if (ok) {
        _set_caption(path, text.trimmed());
    }
}

// nullopt, as sent by the menu's restore, drops the caption so the default label shows again.
void PhotobookTab::_set_caption(const QString& path, const std::optional<QString>& caption) {
    _session.set_caption(_current_folder, path, caption);
}

// Steps to the next combo entry, wrapping from the last back to the first.
void PhotobookTab::toggle_view_mode() {
    view_combo_->setCurrentIndex((view_combo_->currentIndex() + 1) % view_combo_->count());
}

// An entry without data counts as thumbnail view, and choosing the current mode again does
// nothing. Otherwise the mode is saved, the page layout is applied before the grid switches mode,
// and the folder is shown anew in the new view.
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

// Returns false for an empty grid so the caller can keep focus where it is. With no current row,
// it restores the row saved when focus went to the table, but only if that was this folder,
// clamped to the rows now there (a saved 12 in a folder of 5 gives 4); otherwise it starts at the
// first photo.
bool PhotobookTab::_focus_grid() {
    if (grid_->count() == 0) {
        return false;
    }
    if (grid_->current_row() < 0) {
        int row = 0;
        if (_saved_photo && _saved_photo->first == _current_folder) {
            row = std::clamp(_saved_photo->second, 0, grid_->count() - 1);
        }
        grid_->set_current_row(row);
        grid_->scrollTo(grid_->currentIndex());
    }
    grid_->setFocus(Qt::OtherFocusReason);
    return true;
}

// The position is saved before clear_cursor, because that call drops the current row; nothing is
// saved without a folder or a current row.
void PhotobookTab::_focus_table() {
    if (!_current_folder.isEmpty() && grid_->current_row() >= 0) {
        _saved_photo = std::make_pair(_current_folder, grid_->current_row());
    }
    grid_->clear_cursor();
    table_->setFocus(Qt::OtherFocusReason);
}

// Shows the photo in a modal dialog; an empty path shows nothing.
void PhotobookTab::_on_preview(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    PreviewDialog dialog(path, this);
    dialog.exec();
}

}  // namespace photobook_tab
