#include "photobook_tab/folder_table.h"

#include <QDropEvent>
#include <QHeaderView>
#include <algorithm>

#include "photobook_tab/folder_columns.h"
#include "photobook_tab/folder_row_delegate.h"

namespace photobook_tab {

namespace {

constexpr int FOLDER_COLUMN_MAX = 220;

}  // namespace

FolderTable::FolderTable(QWidget* parent)
    : QTableView(parent), delegate_(new FolderRowDelegate(this)) {
    setItemDelegate(delegate_);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The folder names are what the user reads here: their column fits them (up to a
    // limit, then elided at the end) and the subtitle, typed over anyway, takes what is
    // left, so that at 1,280 px the names stay whole.
    horizontalHeader()->setMaximumSectionSize(FOLDER_COLUMN_MAX);
    horizontalHeader()->setMinimumSectionSize(36);
    setTextElideMode(Qt::ElideRight);
    setWordWrap(false);

    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDropIndicatorShown(true);
    setDefaultDropAction(Qt::MoveAction);
    sync_highlight();
}

void FolderTable::setModel(QAbstractItemModel* model) {
    if (QAbstractItemModel* old = this->model()) {
        old->disconnect(this);
    }
    QTableView::setModel(model);
    if (!model) {
        return;
    }
    for (int col = 0; col < model->columnCount(); ++col) {
        horizontalHeader()->setSectionResizeMode(
            col, col == COL_MINOR ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    // A reset drops the pickers with the rows; moved rows keep theirs.
    connect(model, &QAbstractItemModel::modelReset, this, &FolderTable::open_pickers);
    connect(model, &QAbstractItemModel::rowsInserted, this, &FolderTable::open_pickers);
    open_pickers();
}

void FolderTable::set_kinds(const std::vector<int>& kinds, const FormShapes& shapes) {
    delegate_->set_kinds(kinds, shapes);
    close_pickers();
    open_pickers();
}

KindCell* FolderTable::kind_cell(int row) const {
    return model() ? qobject_cast<KindCell*>(indexWidget(model()->index(row, COL_KIND))) : nullptr;
}

void FolderTable::open_pickers() {
    if (!model()) {
        return;
    }
    bool opened = false;
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QModelIndex index = model()->index(row, COL_KIND);
        if (!isPersistentEditorOpen(index)) {
            openPersistentEditor(index);
            opened = true;
        }
    }
    // The header sized the column when the rows came, before there were pickers to fit.
    if (opened) {
        resizeColumnToContents(COL_KIND);
    }
}

void FolderTable::close_pickers() {
    if (!model()) {
        return;
    }
    for (int row = 0; row < model()->rowCount(); ++row) {
        closePersistentEditor(model()->index(row, COL_KIND));
    }
}

void FolderTable::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
    QTableView::selectionChanged(selected, deselected);
    sync_highlight();
}

// One row is marked by the delegate's green frame alone; several get a green background.
void FolderTable::sync_highlight() {
    const bool several = selectionModel() && selectionModel()->selectedRows().size() > 1;
    QPalette colours = palette();
    if (several) {
        colours.setColor(QPalette::Highlight, QColor(0x2e, 0x7d, 0x32));
        colours.setColor(QPalette::HighlightedText, Qt::white);
    } else {
        colours.setColor(QPalette::Highlight, Qt::transparent);
        colours.setColor(QPalette::HighlightedText, colours.color(QPalette::Text));
    }
    setPalette(colours);
}

int FolderTable::drop_position(const QPoint& pos) const {
    const int row = rowAt(pos.y());
    const int rows = model() ? model()->rowCount() : 0;
    if (row < 0) {
        return rows;
    }
    const QRect cell = visualRect(model()->index(row, 0));
    return pos.y() > cell.center().y() ? row + 1 : row;
}

void FolderTable::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QTableView::dragEnterEvent(event);
}

void FolderTable::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QTableView::dragMoveEvent(event);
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
    pending_ = std::make_pair(rows, drop_position(event->position().toPoint()));
    // Accepted but ignored as an action, so that the view removes no rows afterwards.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void FolderTable::startDrag(Qt::DropActions supported) {
    pending_.reset();
    QTableView::startDrag(supported);
    // The rows move only now that the drag is over, not while the view still handles it.
    if (pending_) {
        const auto [rows, target] = *pending_;
        pending_.reset();
        Q_EMIT rowsDropped(rows, target);
    }
}

}  // namespace photobook_tab
