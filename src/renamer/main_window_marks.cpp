// The cursor, the red marks and what the right pane shows for the current row.

#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

#include "base/path_text.h"
#include "renamer/capture_dt.h"
#include "renamer/elided_label.h"
#include "renamer/main_window.h"
#include "renamer/preview_label.h"
#include "renamer/row_data.h"

namespace renamer {

namespace pt = base::path_text;

std::vector<QListWidgetItem*> MainWindow::_marked_items() const {
    std::vector<QListWidgetItem*> marked;
    for (int row : session_.marked_rows()) {
        marked.push_back(list->item(row));
    }
    return marked;
}

std::vector<int> MainWindow::_rows_of(const std::vector<QListWidgetItem*>& items) const {
    std::vector<int> rows;
    rows.reserve(items.size());
    for (QListWidgetItem* item : items) {
        rows.push_back(list->row(item));
    }
    return rows;
}

void MainWindow::toggle_mark_row(int row) {
    QListWidgetItem* item = list->item(row);
    if (!is_active(item)) {
        return;
    }
    session_.set_mark(row, !is_marked(item));
    anchor_row_ = row;
    list->viewport()->update();
    _update_status(QStringLiteral("マーク %1 件").arg(_marked_items().size()));
}

void MainWindow::toggle_mark_current() {
    toggle_mark_row(list->currentRow());
}

void MainWindow::_on_cursor_clicked(int row) {
    anchor_row_ = row;
}

void MainWindow::mark_range_to_current(int row) {
    if (row < 0) {
        row = list->currentRow();
    }
    if (list->count() == 0 || row < 0 || row >= list->count()) {
        return;
    }
    const int anchor = (anchor_row_ >= 0 && anchor_row_ < list->count()) ? anchor_row_ : row;
    for (int r = std::min(anchor, row); r <= std::max(anchor, row); ++r) {
        if (is_active(list->item(r))) {
            session_.set_mark(r, true);
        }
    }
    list->viewport()->update();
    _update_status(QStringLiteral("マーク %1 件").arg(_marked_items().size()));
}

void MainWindow::mark_drag_range(int start, int end) {
    const int n = list->count();
    if (!drag_marks_ || static_cast<int>(drag_marks_->size()) != n) {
        std::vector<bool> snapshot(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            snapshot[static_cast<size_t>(r)] = is_marked(list->item(r));
        }
        drag_marks_ = std::move(snapshot);
        const bool start_marked =
            start >= 0 && start < n && (*drag_marks_)[static_cast<size_t>(start)];
        drag_value_ = !start_marked;
    }
    const int lo = std::min(start, end);
    const int hi = std::max(start, end);
    for (int r = 0; r < n; ++r) {
        QListWidgetItem* item = list->item(r);
        if (!is_active(item)) {
            continue;
        }
        session_.set_mark(
            r, (r >= lo && r <= hi) ? drag_value_ : (*drag_marks_)[static_cast<size_t>(r)]);
    }
    anchor_row_ = start;
    list->viewport()->update();
    const auto count = _marked_items().size();
    _update_status(drag_value_ ? QStringLiteral("マーク %1 件").arg(count)
                               : QStringLiteral("マーク解除 → %1 件").arg(count));
}

void MainWindow::end_mark_drag() {
    drag_marks_.reset();
}

void MainWindow::mark_all() {
    if (list->count() == 0) {
        return;
    }
    for (int r = 0; r < list->count(); ++r) {
        if (is_active(list->item(r))) {
            session_.set_mark(r, true);
        }
    }
    list->viewport()->update();
    _update_status(QStringLiteral("全件マーク %1 件").arg(_marked_items().size()));
}

void MainWindow::clear_all_marks() {
    const std::vector<QListWidgetItem*> marked = _marked_items();
    if (marked.empty()) {
        return;
    }
    for (QListWidgetItem* item : marked) {
        session_.set_mark(list->row(item), false);
    }
    list->viewport()->update();
    _update_status(QStringLiteral("マークを全解除"));
}

std::vector<QListWidgetItem*> MainWindow::_target_items() {
    std::vector<QListWidgetItem*> active;
    for (int r = 0; r < list->count(); ++r) {
        if (is_active(list->item(r))) {
            active.push_back(list->item(r));
        }
    }
    if (active.empty()) {
        return {};
    }
    std::vector<QListWidgetItem*> marked = _marked_items();
    if (!marked.empty()) {
        return marked;
    }
    if (QListWidgetItem* current = list->currentItem(); is_active(current)) {
        return {current};
    }
    QMessageBox box(
        QMessageBox::Question, QStringLiteral("対象の選択"),
        QStringLiteral("写真にカーソルがありません。\n一覧の写真すべてを対象にしますか？\n"
                       "(一部だけ対象にするときは、一覧でスペースキーを押してマーク=赤)"),
        QMessageBox::NoButton, this);
    QPushButton* all =
        box.addButton(QStringLiteral("全 %1 件").arg(active.size()), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() != all) {
        return {};
    }
    return active;
}

void MainWindow::_step(int delta) {
    if (delta == 0) {
        return;
    }
    const int step = delta > 0 ? 1 : -1;
    for (int r = list->currentRow() + step; r >= 0 && r < list->count(); r += step) {
        if (is_active(list->item(r))) {
            _set_cursor(r);
            list->scrollToItem(list->item(r));
            return;
        }
    }
}

void MainWindow::_on_current_changed(int row) {
    list->viewport()->update();
    QListWidgetItem* item = row >= 0 ? list->item(row) : nullptr;
    if (item == nullptr) {
        preview->clear_image();
        rename_edit->clear();
        rename_edit->setEnabled(true);
        ext_label->clear();
        info_label->set_full_text(QStringLiteral("―"));
        return;
    }
    if (!is_file_row(item)) {
        preview->show_text(QStringLiteral("フォルダです\nEnter(または →)で中へ、← でひとつ上へ"));
        rename_edit->clear();
        rename_edit->setEnabled(false);
        ext_label->clear();
        info_label->set_full_text(is_up_row(item)
                                      ? QStringLiteral("[..]  ひとつ上の階層へ戻る")
                                      : QStringLiteral("[%1]  フォルダ").arg(proposed_stem(item)));
        return;
    }
    rename_edit->setEnabled(true);
    rename_edit->setText(proposed_stem(item));
    ext_label->setText(row_extension(item));
    preview->show_file(row_path(item));

    int total = 0;
    int index = 0;
    for (int r = 0; r < list->count(); ++r) {
        if (is_active(list->item(r))) {
            ++total;
            if (r <= row) {
                ++index;
            }
        }
    }
    QString first =
        QStringLiteral("%1 / %2   ").arg(QString::number(index), QString::number(total));
    if (is_renamed(item) || is_deleted(item)) {
        first += QStringLiteral("[元] %1  →  %2").arg(on_disk_name(item), proposed_name(item));
    } else {
        first += on_disk_name(item);
    }
    const QString target = move_target(item);
    if (!target.isEmpty() && !root_dir().isEmpty()) {
        first += QStringLiteral("   [移動予定 → %1]").arg(_target_rel(target));
    }
    // Read off this thread on first sight; the line is filled in when it arrives (at once
    // when the read ended before the request returned).
    session_.request_capture_dt(row_path(item));
    const std::optional<LocalDateTime> capture = session_.cached_capture_dt(row_path(item));
    QString second = QStringLiteral("撮影日時: ") +
                     (capture ? capture->display_text() : QStringLiteral("読み取り中…"));
    if (has_pending_dt(item)) {
        second += QStringLiteral("  →  %1").arg(
            item->data(DT_ROLE).value<LocalDateTime>().display_text());
    }
    if (has_ftime(item)) {
        second += QStringLiteral("  (作成日時も合わせる)");
    }
    info_label->set_full_text(first + u'\n' + second);
}

}  // namespace renamer
