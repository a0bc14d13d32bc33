#include "renamer/file_list_widget.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

namespace renamer {

FileListWidget::FileListWidget(QWidget* parent) : QListWidget(parent) {}

void FileListWidget::set_cursor_row(int row) {
    if (row < 0 || row >= count()) {
        setCurrentIndex(QModelIndex());
        return;
    }
    setCurrentRow(row, QItemSelectionModel::NoUpdate);
}

void FileListWidget::move_cursor_wrap(int delta) {
    const int n = count();
    if (n == 0 || delta == 0) {
        return;
    }
    int row = currentRow();
    if (row < 0) {
        row = delta > 0 ? -1 : 0;
    }
    for (int i = 0; i < n; ++i) {
        row = ((row + delta) % n + n) % n;
        if (!item(row)->isHidden()) {
            set_cursor_row(row);
            scrollToItem(item(row));
            return;
        }
    }
}

void FileListWidget::move_cursor_down_no_wrap() {
    for (int row = currentRow() + 1; row < count(); ++row) {
        if (!item(row)->isHidden()) {
            set_cursor_row(row);
            scrollToItem(item(row));
            return;
        }
    }
}

void FileListWidget::move_cursor_jump(int key) {
    const int n = count();
    if (n == 0) {
        return;
    }
    const auto visible = [this](int row) { return !item(row)->isHidden(); };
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
        const int page = std::max(1, viewport()->height() / row_height - 1);
        const int step = key == Qt::Key_PageDown ? 1 : -1;
        int row = currentRow() < 0 ? (step > 0 ? -1 : n) : currentRow();
        int passed = 0;
        for (int r = row + step; r >= 0 && r < n && passed < page; r += step) {
            if (visible(r)) {
                target = r;
                ++passed;
            }
        }
    }
    if (target >= 0) {
        set_cursor_row(target);
        scrollToItem(item(target));
    }
}

void FileListWidget::keyPressEvent(QKeyEvent* event) {
    const KeyAction action = list_key_action(event->key(), event->modifiers());
    if (action == KeyAction::None) {
        QListWidget::keyPressEvent(event);
        return;
    }
    Q_EMIT keyAction(action, event->key());
}

void FileListWidget::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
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
    if (mods & Qt::ShiftModifier) {
        Q_EMIT markRangeRow(row);
    } else if (mods & Qt::ControlModifier) {
        Q_EMIT markToggledRow(row);
    } else {
        _drag_from = row;
        _dragged = false;
        Q_EMIT cursorClicked(row);
    }
}

int FileListWidget::_drag_row_at(const QPoint& pos) const {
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
    if (_drag_from < 0) {
        QListWidget::mouseMoveEvent(event);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const int row = _drag_row_at(event->position().toPoint());
    if (row < 0) {
        return;
    }
    if (row == _drag_from && !_dragged) {
        return;
    }
    _dragged = true;
    set_cursor_row(row);
    scrollToItem(item(row));
    Q_EMIT markDragRange(_drag_from, row);
}

void FileListWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (_drag_from >= 0) {
        const bool dragged = _dragged;
        _drag_from = -1;
        _dragged = false;
        if (dragged) {
            Q_EMIT markDragFinished();
        }
    }
    QListWidget::mouseReleaseEvent(event);
}

void FileListWidget::focusInEvent(QFocusEvent* event) {
    // One-letter keys must reach the list as keys, not as Japanese input.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    QListWidget::focusInEvent(event);
}

}  // namespace renamer
