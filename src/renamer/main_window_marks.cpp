// The cursor, the red marks and what the right pane shows for the current row.

#include <QLabel>
#include <QLineEdit>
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

std::vector<int> MainWindow::marked_rows() const {
    return session_.marked_rows();
}

// Inactive rows are never marked. The toggled row becomes the anchor for the next range mark.
void MainWindow::toggle_mark_row(int row) {
    if (!is_active_row(row)) {
        return;
    }
    session_.set_mark(row, !session_.row(row).marked);
    anchor_row_ = row;
    list_->viewport()->update();
    update_status(QStringLiteral("マーク %1 件").arg(marked_rows().size()));
}

void MainWindow::toggle_mark_current() {
    toggle_mark_row(current_row());
}

// A click only sets the anchor and leaves marks alone.
void MainWindow::on_cursor_clicked(int row) {
    anchor_row_ = row;
}

// A row of -1 means the cursor row. This only ever adds marks. For example, anchor 2 and row 5
// mark the active rows among 2 to 5. An anchor that is out of range collapses the range to the row
// itself.
void MainWindow::mark_range_to_current(int row) {
    if (row < 0) {
        row = current_row();
    }
    const int n = session_.row_count();
    if (n == 0 || row < 0 || row >= n) {
        return;
    }
    const int anchor = (anchor_row_ >= 0 && anchor_row_ < n) ? anchor_row_ : row;
    for (int r = std::min(anchor, row); r <= std::max(anchor, row); ++r) {
        if (is_active_row(r)) {
            session_.set_mark(r, true);
        }
    }
    list_->viewport()->update();
    update_status(QStringLiteral("マーク %1 件").arg(marked_rows().size()));
}

// The first call of a drag, or any call after the row count changed, takes a snapshot of every
// mark. The drag value is the opposite of the start row's mark at that moment. Each call sets rows
// in [lo, hi] to that value and restores all other rows from the snapshot. So dragging from
// unmarked row 3 to 6 marks 3 to 6, and then dragging back to 4 restores rows 5 and 6.
void MainWindow::mark_drag_range(int start, int end) {
    const int n = session_.row_count();
    if (!drag_marks_ || static_cast<int>(drag_marks_->size()) != n) {
        std::vector<bool> snapshot(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            snapshot[static_cast<size_t>(r)] = session_.row(r).marked;
        }
        drag_marks_ = std::move(snapshot);
        const bool start_marked =
            start >= 0 && start < n && (*drag_marks_)[static_cast<size_t>(start)];
        drag_value_ = !start_marked;
    }
    const int lo = std::min(start, end);
    const int hi = std::max(start, end);
    for (int r = 0; r < n; ++r) {
        if (!is_active_row(r)) {
            continue;
        }
        session_.set_mark(
            r, (r >= lo && r <= hi) ? drag_value_ : (*drag_marks_)[static_cast<size_t>(r)]);
    }
    anchor_row_ = start;
    list_->viewport()->update();
    const auto count = marked_rows().size();
    update_status(drag_value_ ? QStringLiteral("マーク %1 件").arg(count)
                              : QStringLiteral("マーク解除 → %1 件").arg(count));
}

void MainWindow::end_mark_drag() {
    // Without the reset, the next drag would reuse this drag's snapshot and value.
    drag_marks_.reset();
}

void MainWindow::mark_all() {
    if (session_.row_count() == 0) {
        return;
    }
    // Only active rows are marked. Hidden or folder rows stay unmarked.
    for (int r : session_.active_rows()) {
        session_.set_mark(r, true);
    }
    list_->viewport()->update();
    update_status(QStringLiteral("全件マーク %1 件").arg(marked_rows().size()));
}

void MainWindow::clear_all_marks() {
    const std::vector<int> marked = marked_rows();
    if (marked.empty()) {
        return;
    }
    for (int row : marked) {
        session_.set_mark(row, false);
    }
    list_->viewport()->update();
    update_status(QStringLiteral("マークを全解除"));
}

// Returns empty with no prompt when there are no active rows. The priority is marks, then the
// active cursor row, then, after asking, every active row. Paths are captured before the box
// opens.
std::vector<int> MainWindow::target_rows() {
    const std::vector<int> active = session_.active_rows();
    if (active.empty()) {
        return {};
    }
    std::vector<int> marked = marked_rows();
    if (!marked.empty()) {
        return marked;
    }
    if (const int current = current_row(); is_active_row(current)) {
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
    const QStringList paths = paths_of(active);
    box.exec();
    if (box.clickedButton() != all) {
        return {};
    }
    // Found again: the rows may have been listed anew while the box was up.
    return rows_of_paths(paths);
}

// Only the sign of delta matters. The cursor skips inactive rows and stays where it is if there is
// no active row in that direction.
void MainWindow::step(int delta) {
    if (delta == 0) {
        return;
    }
    const int step = delta > 0 ? 1 : -1;
    for (int r = current_row() + step; r >= 0 && r < session_.row_count(); r += step) {
        if (is_active_row(r)) {
            set_cursor(r);
            list_->scroll_to_row(r);
            return;
        }
    }
}

// Three cases: no row clears the pane, a folder or up row disables the name field and shows help
// text, and a file row fills every field.
void MainWindow::on_current_changed(int row) {
    list_->viewport()->update();
    const RenameRow* current = row_at(row);
    if (current == nullptr) {
        preview_->clear_image();
        rename_edit_->clear();
        rename_edit_->setEnabled(true);
        ext_label_->clear();
        info_label_->set_full_text(QStringLiteral("―"));
        return;
    }
    if (!current->is_file()) {
        preview_->show_text(QStringLiteral("フォルダです\nEnter(または →)で中へ、← でひとつ上へ"));
        rename_edit_->clear();
        rename_edit_->setEnabled(false);
        ext_label_->clear();
        info_label_->set_full_text(current->is_up()
                                       ? QStringLiteral("[..]  ひとつ上の階層へ戻る")
                                       : QStringLiteral("[%1]  フォルダ").arg(current->stem));
        return;
    }
    rename_edit_->setEnabled(true);
    rename_edit_->setText(current->stem);
    ext_label_->setText(current->extension());
    preview_->show_file(current->path);

    // index counts active rows up to and including row. With active rows 1, 3 and 4 and the cursor
    // on row 3, the line shows "2 / 3".
    int total = 0;
    int index = 0;
    for (int r = 0; r < session_.row_count(); ++r) {
        if (is_active_row(r)) {
            ++total;
            if (r <= row) {
                ++index;
            }
        }
    }
    QString first =
        QStringLiteral("%1 / %2   ").arg(QString::number(index), QString::number(total));
    if (current->is_renamed() || current->deleted) {
        first +=
            QStringLiteral("[元] %1  →  %2").arg(current->on_disk_name(), current->proposed_name());
    } else {
        first += current->on_disk_name();
    }
    const QString target = current->move;
    // The move target is shown relative to the root, so it is shown only when a root is set.
    if (!target.isEmpty() && !root_dir().isEmpty()) {
        first += QStringLiteral("   [移動予定 → %1]").arg(target_rel(target));
    }
    // Read off this thread on first sight; the line is filled in when it arrives (at once
    // when the read ended before the request returned).
    session_.request_capture_dt(current->path);
    const std::optional<LocalDateTime> capture = session_.cached_capture_dt(current->path);
    QString second = QStringLiteral("撮影日時: ") +
                     (capture ? capture->display_text() : QStringLiteral("読み取り中…"));
    // The new date and time is shown only when present and valid. ftime adds a note that the
    // creation time will be changed too.
    if (current->dt && current->dt->isValid()) {
        second += QStringLiteral("  →  %1").arg(current->dt->display_text());
    }
    if (current->ftime) {
        second += QStringLiteral("  (作成日時も合わせる)");
    }
    info_label_->set_full_text(first + u'\n' + second);
}

}  // namespace renamer
