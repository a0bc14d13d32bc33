/*
 * A list view that turns mouse and key input into signals and moves a cursor (the current index)
 * without ever changing the selection. Row visibility follows the model's HIDDEN_ROLE: setModel
 * connects reset, insert and data-change signals to hide_rows, which re-syncs only the affected
 * range. Cursor moves skip hidden rows and pair set_cursor_row with scroll_to_row. A plain left
 * press records drag_from_, mouseMoveEvent reports the growing range, and mouseReleaseEvent clears
 * the drag state, emitting markDragFinished only if the pointer reached another row.
 */
#include "renamer/file_list_widget.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "renamer/row_data.h"

namespace renamer {

FileListWidget::FileListWidget(QWidget* parent) : QListView(parent) {}

void FileListWidget::setModel(QAbstractItemModel* model) {
    QListView::setModel(model);
    if (model == nullptr) {
        return;
    }
    // After the view's own handling of each, which forgets hidden rows on a reset.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { hide_rows(0, count() - 1); });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { hide_rows(first, last); });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top_left, const QModelIndex& bottom_right) {
                hide_rows(top_left.row(), bottom_right.row());
            });
    // This syncs rows already present when the model is attached. For an empty model count()-1 is
    // -1, so the loop does nothing.
    hide_rows(0, count() - 1);
}

void FileListWidget::hide_rows(int first, int last) {
    // first is clamped to 0 and every step re-checks count(), so a -1 or stale range from a signal
    // cannot index past the model.
    for (int row = std::max(first, 0); row <= last && row < count(); ++row) {
        const bool hide = model()->index(row, 0).data(HIDDEN_ROLE).toBool();
        // Only rows whose hidden state differs from the model are touched.
        if (hide != isRowHidden(row)) {
            setRowHidden(row, hide);
        }
    }
}

int FileListWidget::count() const {
    return model() ? model()->rowCount() : 0;
}

int FileListWidget::current_row() const {
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : -1;
}

void FileListWidget::set_cursor_row(int row) {
    if (selectionModel() == nullptr) {
        return;
    }
    // An out-of-range row clears the current index; NoUpdate leaves marks and selection untouched
    // either way.
    if (row < 0 || row >= count()) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
}

void FileListWidget::scroll_to_row(int row) {
    if (row >= 0 && row < count()) {
        scrollTo(model()->index(row, 0));
    }
}

void FileListWidget::move_cursor_wrap(int delta) {
    const int n = count();
    if (n == 0 || delta == 0) {
        return;
    }
    int row = current_row();
    // Without a cursor, the start is just outside the list, so the first step lands on row 0 going
    // down or on the last row going up. For example, with n=5 and delta=-1, starting from 0 gives
    // 4.
    if (row < 0) {
        row = delta > 0 ? -1 : 0;
    }
    // The loop takes at most n steps, so when every row is hidden the cursor stays where it was
    // instead of looping forever.
    for (int i = 0; i < n; ++i) {
        // The double modulo keeps the result in 0..n-1 for negative sums, because % of a negative
        // int is negative in C++.
        row = ((row + delta) % n + n) % n;
        if (!isRowHidden(row)) {
            set_cursor_row(row);
            scroll_to_row(row);
            return;
        }
    }
}

void FileListWidget::move_cursor_down_no_wrap() {
    // With no cursor, current_row() is -1, so the scan starts at row 0; past the last visible row
    // nothing happens.
    for (int row = current_row() + 1; row < count(); ++row) {
        if (!isRowHidden(row)) {
            set_cursor_row(row);
            scroll_to_row(row);
            return;
        }
    }
}

void FileListWidget::move_cursor_jump(int key) {
    const int n = count();
    if (n == 0) {
        return;
    }
    const auto visible = [this](int row) { return !isRowHidden(row); };
    int target = -1;
    if (key == Qt::Key_Home || key == Qt::Key_End) {
        const int step = key == Qt::Key_Home ? 1 : -1;
        for (int row = key == Qt::Key_Home ? 0 : n - 1; row >= 0 && row < n; row += step) {
            if (visible(row)) {
                target = row;
                break;
            }
        }
    } else {
        // A page is as many visible rows as the view shows.
        const int row_height = std::max(1, sizeHintForRow(0));
        // Row 0's height stands for every row, and a page is one row fewer than fit. For example,
        // a 400-pixel viewport with 20-pixel rows gives 400/20-1 = 19.
        const int page = std::max(1, viewport()->height() / row_height - 1);
        const int step = key == Qt::Key_PageDown ? 1 : -1;
        // With no cursor, the start is just outside the end the page moves away from.
        int row = current_row() < 0 ? (step > 0 ? -1 : n) : current_row();
        int passed = 0;
        // target ends on the page-th visible row in the chosen direction, or on the last visible
        // row before the edge. If no visible row lies that way, target stays -1 and the cursor
        // does not move.
        for (int r = row + step; r >= 0 && r < n && passed < page; r += step) {
            if (visible(r)) {
                target = r;
                ++passed;
            }
        }
    }
    if (target >= 0) {
        set_cursor_row(target);
        scroll_to_row(target);
    }
}

void FileListWidget::keyPressEvent(QKeyEvent* event) {
    // Keys in the key map are consumed and reported along with the raw key; any other key gets the
    // standard view handling.
    const KeyAction action = list_key_action(event->key(), event->modifiers());
    if (action == KeyAction::None) {
        QListView::keyPressEvent(event);
        return;
    }
    Q_EMIT keyAction(action, event->key());
}

void FileListWidget::mousePressEvent(QMouseEvent* event) {
    QListView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        return;
    }
    const int row = index.row();
    // The ordinary handling may have selected nothing (selection is off) but it made the
    // row current; keep it so without touching marks.
    set_cursor_row(row);
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Shift takes precedence over Control when both are held, and only a plain press starts a
    // drag.
    if (mods & Qt::ShiftModifier) {
        Q_EMIT markRangeRow(row);
    } else if (mods & Qt::ControlModifier) {
        Q_EMIT markToggledRow(row);
    } else {
        drag_from_ = row;
        dragged_ = false;
        Q_EMIT cursorClicked(row);
    }
}

// Inside the viewport the row under pos counts, and a point on no row gives -1. Above the viewport
// the result is one before the top visible row; below it, one after the bottom visible row.
// Dragging past an edge therefore reaches one row further each move, and mouseMoveEvent scrolls to
// it. The result is clamped to 0..n-1.
int FileListWidget::drag_row_at(const QPoint& pos) const {
    const int n = count();
    if (n == 0) {
        return -1;
    }
    int row = -1;
    const QModelIndex under = indexAt(pos);
    const QRect area = viewport()->rect();
    if (under.isValid()) {
        row = under.row();
    } else if (pos.y() < area.top()) {
        const QModelIndex top = indexAt(QPoint(area.left() + 1, area.top() + 1));
        row = top.isValid() ? top.row() - 1 : 0;
    } else if (pos.y() > area.bottom()) {
        const QModelIndex bottom = indexAt(QPoint(area.left() + 1, area.bottom() - 1));
        row = bottom.isValid() ? bottom.row() + 1 : n - 1;
    } else {
        return -1;
    }
    return std::clamp(row, 0, n - 1);
}

void FileListWidget::mouseMoveEvent(QMouseEvent* event) {
    // Without a drag begun by a plain press, the move gets ordinary view handling.
    if (drag_from_ < 0) {
        QListView::mouseMoveEvent(event);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const int row = drag_row_at(event->position().toPoint());
    if (row < 0) {
        return;
    }
    // Moving within the pressed row is not a drag. Once dragged_ is set, coming back to that row
    // still reports a one-row range.
    if (row == drag_from_ && !dragged_) {
        return;
    }
    dragged_ = true;
    set_cursor_row(row);
    scroll_to_row(row);
    Q_EMIT markDragRange(drag_from_, row);
}

void FileListWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_from_ >= 0) {
        // The state is cleared before the signal, so a slot connected to markDragFinished sees no
        // drag in progress.
        const bool dragged = dragged_;
        drag_from_ = -1;
        dragged_ = false;
        if (dragged) {
            Q_EMIT markDragFinished();
        }
    }
    QListView::mouseReleaseEvent(event);
}

void FileListWidget::focusInEvent(QFocusEvent* event) {
    // One-letter keys must reach the list as keys, not as Japanese input.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // This asks the input method to re-query ImEnabled, so the attribute change applies at once.
    QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    QListView::focusInEvent(event);
}

}  // namespace renamer
