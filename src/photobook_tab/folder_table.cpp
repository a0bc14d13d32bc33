#include "photobook_tab/folder_table.h"

#include <QDropEvent>
#include <algorithm>

namespace photobook_tab {

FolderTable::FolderTable(QWidget* parent) : QTableWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDropIndicatorShown(true);
    setDefaultDropAction(Qt::MoveAction);
}

int FolderTable::_drop_position(const QPoint& pos) const {
    const int row = rowAt(pos.y());
    if (row < 0) {
        return rowCount();
    }
    const QRect cell = visualRect(model()->index(row, 0));
    return pos.y() > cell.center().y() ? row + 1 : row;
}

void FolderTable::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QTableWidget::dragEnterEvent(event);
}

void FolderTable::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QTableWidget::dragMoveEvent(event);
}

void FolderTable::dropEvent(QDropEvent* event) {
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (!rows.contains(index.row())) {
            rows << index.row();
        }
    }
    if (rows.isEmpty()) {
        event->ignore();
        return;
    }
    std::sort(rows.begin(), rows.end());
    _pending = std::make_pair(rows, _drop_position(event->position().toPoint()));
    // Accepted but ignored as an action, so that the view removes no rows afterwards.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void FolderTable::startDrag(Qt::DropActions supported) {
    _pending.reset();
    QTableWidget::startDrag(supported);
    if (_pending) {
        const auto [rows, target] = *_pending;
        _pending.reset();
        Q_EMIT rowsDropped(rows, target);
    }
}

}  // namespace photobook_tab
