#include "photobook_tab/folder_table.h"

#include <QDropEvent>
#include <QHeaderView>
#include <algorithm>

#include "photobook_tab/folder_columns.h"
#include "photobook_tab/folder_row_delegate.h"

namespace photobook_tab {

namespace {

constexpr int FOLDER_COLUMN_MAX = 220;
// Form pickers are widgets of their own, some 140 KB each: only the rows in view, and this
// many on either side of them, have one, so that a project of ten thousand rows costs no
// more than one of a hundred. Rows further away get theirs when they scroll into view.
constexpr int PICKER_MARGIN = 30;
// The rows taken as in view while the table has no height yet (not shown).
constexpr int PICKER_ROWS_UNSHOWN = 40;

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
    connect(model, &QAbstractItemModel::rowsRemoved, this, &FolderTable::open_pickers);
    connect(model, &QAbstractItemModel::rowsMoved, this, &FolderTable::open_pickers);
    connect(model, &QAbstractItemModel::layoutChanged, this, &FolderTable::open_pickers);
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

std::pair<int, int> FolderTable::picker_rows() const {
    const int count = model() ? model()->rowCount() : 0;
    if (count == 0) {
        return {0, -1};
    }
    const int first = std::max(0, rowAt(0));
    int last = viewport()->height() > 0 ? rowAt(viewport()->height() - 1) : -1;
    if (last < 0) {
        last = first + PICKER_ROWS_UNSHOWN;
    }
    return {std::max(0, first - PICKER_MARGIN), std::min(count - 1, last + PICKER_MARGIN)};
}

void FolderTable::open_pickers() {
    if (!model()) {
        return;
    }
    const auto [from, to] = picker_rows();
    // Pickers of rows now far out of view go; their rows paint the form's name meanwhile.
    for (auto it = pickers_.begin(); it != pickers_.end();) {
        const QPersistentModelIndex& index = *it;
        if (!index.isValid() || index.row() < from || index.row() > to) {
            if (index.isValid()) {
                closePersistentEditor(index);
            }
            it = pickers_.erase(it);
        } else {
            ++it;
        }
    }
    bool opened = false;
    for (int row = from; row <= to; ++row) {
        const QModelIndex index = model()->index(row, COL_KIND);
        if (!isPersistentEditorOpen(index)) {
            openPersistentEditor(index);
            pickers_.push_back(QPersistentModelIndex(index));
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
    for (const QPersistentModelIndex& index : pickers_) {
        if (index.isValid()) {
            closePersistentEditor(index);
        }
    }
    pickers_.clear();
}

void FolderTable::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0) {
        open_pickers();
    }
}

void FolderTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    open_pickers();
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
