/*
 * A list view of one folder's photos in list, thumbnail or page view, reordered by keyboard or by
 * dragging inside itself. Every reorder goes through PhotoListModel::move_rows, after which the
 * moved block is selected again and orderChanged is emitted. While dragging, a marker shows the
 * 1-based place the block would take. In page view the cell sizes come from page_cell on each
 * resize or layout change and are passed to the model. paintEvent then draws dashed lines and
 * faint page numbers for each group of _per_page photos.
 */
#include "photobook_tab/photo_grid.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>

#include "photobook_tab/item_roles.h"
#include "photobook_tab/photo_list_model.h"

namespace photobook_tab {

// Starts in thumbnail view; set_view_mode also turns on the drag settings.
PhotoGrid::PhotoGrid(QWidget* parent) : QListView(parent) {
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    set_view_mode(VIEW_THUMB);
}

void PhotoGrid::set_view_mode(const QString& mode) {
    // Any unknown mode falls back to thumbnail view.
    _mode = (mode == VIEW_LIST || mode == VIEW_PAGE) ? mode : QString(VIEW_THUMB);
    if (_mode == VIEW_LIST) {
        // List view: one column top to bottom, no icons, names elided in the middle.
        setViewMode(QListView::ListMode);
        setFlow(QListView::TopToBottom);
        setWrapping(false);
        setIconSize(QSize(0, 0));
        setGridSize(QSize());
        setWordWrap(false);
        setSpacing(0);
        setTextElideMode(Qt::ElideMiddle);
    } else {
        setViewMode(QListView::IconMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setWordWrap(true);
        setSpacing(4);
        setTextElideMode(Qt::ElideRight);
        if (_mode == VIEW_PAGE) {
            _apply_page_cells();
        } else {
            setIconSize(QSize(THUMB_W, THUMB_H));
            // Thumbnail cells are 24 px wider and 46 px taller than the icon (184 × 166), which
            // leaves room for spacing and the name.
            setGridSize(QSize(THUMB_W + 24, THUMB_H + 46));
        }
    }
    // Items never move freely; dropEvent reorders them through the model.
    setMovement(QListView::Static);
    _apply_drag_settings();
}

void PhotoGrid::set_photos(PhotoListModel* photos) {
    _photos = photos;
    setModel(photos);
    if (!photos) {
        return;
    }
    // The model learns the current icon size at once, so page images match before the first
    // resize.
    photos->set_page_icon(page_icon_size(), devicePixelRatioF());
    // The list view's name column follows the names, measured once per change.
    connect(photos, &QAbstractItemModel::modelReset, this, [this] { _on_rows_relabelled({}); });
    connect(photos, &QAbstractItemModel::layoutChanged, this, [this] { _on_rows_relabelled({}); });
    connect(photos, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                _on_rows_relabelled(roles);
            });
}

void PhotoGrid::_on_rows_relabelled(const QList<int>& roles) {
    // An empty roles list means everything changed; the name column is measured again only in list
    // view and only when display text may have changed.
    if (_mode == VIEW_LIST && (roles.isEmpty() || roles.contains(Qt::DisplayRole))) {
        update_name_column();
    }
}

void PhotoGrid::clear() {
    if (_photos) {
        // Shows no folder while keeping the model's current view.
        _photos->show(QString(), _photos->view());
    }
}

int PhotoGrid::count() const {
    return model() ? model()->rowCount() : 0;
}

int PhotoGrid::current_row() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void PhotoGrid::set_current_row(int row) {
    // A negative row or a missing model clears the current item.
    setCurrentIndex(model() && row >= 0 ? model()->index(row, 0) : QModelIndex());
}

QRect PhotoGrid::row_rect(int row) const {
    return model() ? visualRect(model()->index(row, 0)) : QRect();
}

void PhotoGrid::_apply_drag_settings() {
    // Changing the view mode resets these.
    setDragDropMode(QAbstractItemView::InternalMove);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionRectVisible(false);
}

void PhotoGrid::set_page_layout(int per_page, int cols) {
    per_page = std::max(1, per_page);
    cols = std::max(1, cols);
    // An unchanged layout causes no relayout.
    if (per_page == _per_page && cols == _page_cols) {
        return;
    }
    _per_page = per_page;
    _page_cols = cols;
    // Outside page view the values are only stored and take effect when page view is chosen.
    if (page_mode()) {
        _apply_page_cells();
    }
}

void PhotoGrid::_apply_page_cells() {
    // A visible vertical scroll bar narrows the usable width.
    const PageCell cell =
        page_cell(viewport()->width(), verticalScrollBar()->isVisible(), _page_cols, spacing());
    // Sizes are set only when they differ, to avoid a relayout; the model is told the icon size
    // and pixel ratio every time.
    if (iconSize() != cell.icon) {
        setIconSize(cell.icon);
    }
    if (_photos) {
        _photos->set_page_icon(cell.icon, devicePixelRatioF());
    }
    if (gridSize() != cell.grid) {
        setGridSize(cell.grid);
    }
}

QSize PhotoGrid::page_icon_size() const {
    const QSize size = iconSize();
    // List view's icon size is 0 × 0, so the thumbnail size stands in.
    return size.width() > 0 ? size : QSize(THUMB_W, THUMB_H);
}

int PhotoGrid::page_band() const {
    return page_mode() ? PAGE_BAND : 0;
}

QSize PhotoGrid::item_size_hint() const {
    const QSize grid = gridSize();
    // The grid cell minus spacing on each side, at least 1 × 1; the delegate returns it as each
    // item's size in page view.
    return QSize(std::max(1, grid.width() - 2 * spacing()),
                 std::max(1, grid.height() - 2 * spacing()));
}

void PhotoGrid::update_name_column() {
    const QFontMetrics metrics(font());
    int widest = 0;
    // Measures the display text of every row, so each call walks the whole list.
    for (int row = 0; row < count(); ++row) {
        widest =
            std::max(widest, metrics.horizontalAdvance(model()->index(row, 0).data().toString()));
    }
    // The result is only the wish passed to column_rects, which trims it to the item's width.
    _name_width = CHECK_PAD + widest + COL_GAP;
    viewport()->update();
}

std::vector<int> PhotoGrid::selected_rows() const {
    std::vector<int> rows;
    if (!selectionModel()) {
        return rows;
    }
    const QModelIndexList indexes = selectionModel()->selectedIndexes();
    rows.reserve(indexes.size());
    for (const QModelIndex& index : indexes) {
        rows.push_back(index.row());
    }
    // Sorted and deduplicated, so callers get ascending, distinct rows even if several indexes
    // share a row.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void PhotoGrid::select_rows(const std::vector<int>& rows, int current) {
    if (!model()) {
        return;
    }
    // The old selection is cleared so the given rows replace it; the current item is moved with
    // NoUpdate so the move selects nothing by itself.
    clearSelection();
    if (current >= 0 && current < count()) {
        selectionModel()->setCurrentIndex(model()->index(current, 0),
                                          QItemSelectionModel::NoUpdate);
    }
    QItemSelection selection;
    // Rows outside 0..count−1 are dropped without notice.
    for (int r : rows) {
        if (r >= 0 && r < count()) {
            selection.select(model()->index(r, 0), model()->index(r, 0));
        }
    }
    selectionModel()->select(selection, QItemSelectionModel::Select);
}

// Puts the rows (ascending) as one block starting at index, which counts the rows left
// after taking them out; the block ends up selected.
void PhotoGrid::_move_rows_to(const std::vector<int>& rows, int index) {
    if (!_photos) {
        return;
    }
    // A negative first row means nothing was selected again.
    const int first = _photos->move_rows(rows, index);
    if (first >= 0) {
        _select_block(first, int(rows.size()));
    }
}

void PhotoGrid::_select_block(int first, int n) {
    std::vector<int> rows;
    for (int r = first; r < first + n; ++r) {
        rows.push_back(r);
    }
    select_rows(rows, n > 0 ? first : -1);
}

void PhotoGrid::move_selected(int delta, bool clamp) {
    std::vector<int> rows = selected_rows();
    // Without a selection the current item moves alone.
    if (rows.empty() && current_row() >= 0) {
        rows.push_back(current_row());
    }
    if (rows.empty()) {
        return;
    }
    // The block spans front..back even when the rows have gaps, and they are gathered at front +
    // delta. Example: rows {2, 5}, delta 1, count 8: the move is 1 and the rows end up as 3 and 4.
    const auto moved = block_move_delta(rows.front(), rows.back(), count(), delta, clamp);
    if (!moved) {
        return;
    }
    _move_rows_to(rows, rows.front() + *moved);
    // Keeps the moved current item in sight.
    if (current_row() >= 0) {
        scrollTo(currentIndex());
    }
    Q_EMIT orderChanged();
}

int PhotoGrid::row_step() const {
    // List view and an empty grid step by a single row.
    if (_mode == VIEW_LIST || count() == 0) {
        return 1;
    }
    // Counts the items on the first visual row. For example, 4 across gives 4, so Ctrl+Up moves
    // the block one visual row.
    const int top = row_rect(0).top();
    int n = 0;
    for (int r = 0; r < count(); ++r) {
        if (row_rect(r).top() != top) {
            break;
        }
        ++n;
    }
    return std::max(1, n);
}

bool PhotoGrid::at_left_edge() const {
    const int current = current_row();
    if (_mode == VIEW_LIST || current <= 0) {
        return true;
    }
    // The current item is at the left edge when the item before it sits on another visual row;
    // list view and the first item always count as the edge.
    return row_rect(current - 1).top() != row_rect(current).top();
}

void PhotoGrid::clear_cursor() {
    if (selectionModel()) {
        selectionModel()->clear();
    }
}

int PhotoGrid::drop_row_at(const QPoint& pos) const {
    // Empty space, such as below the last item, means the end of the list.
    const QModelIndex over = indexAt(pos);
    if (!over.isValid()) {
        return count();
    }
    const int r = over.row();
    const QRect rect = visualRect(over);
    // List view decides by the item's vertical centre; the icon views decide by its horizontal
    // centre.
    const bool after =
        _mode == VIEW_LIST ? pos.y() > rect.center().y() : pos.x() > rect.center().x();
    return after ? r + 1 : r;
}

int PhotoGrid::drop_number(int position) const {
    return photobook_tab::drop_number(position, selected_rows(), count());
}

void PhotoGrid::_set_drop_row(std::optional<int> position) {
    if (position == _drop_row) {
        return;
    }
    _drop_row = position;
    // The number is worked out once per change of position instead of on every paint.
    _drop_no = position ? drop_number(*position) : 0;
    viewport()->update();
}

void PhotoGrid::_clear_drop_marker() {
    _set_drop_row(std::nullopt);
}

// ---------------------------------------------------------------------------------------

void PhotoGrid::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Page cells follow the viewport width, so each resize recomputes them.
    if (page_mode()) {
        _apply_page_cells();
    }
}

void PhotoGrid::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // The painter is only opened when there are page marks or a drop marker to draw.
    if (!(page_mode() && count() > 0) && !_drop_row) {
        return;
    }
    QPainter painter(viewport());
    if (page_mode() && count() > 0) {
        _paint_page_marks(painter);
    }
    if (_drop_row) {
        _paint_drop_marker(painter);
    }
}

void PhotoGrid::_paint_page_marks(QPainter& painter) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const int view_w = viewport()->width();
    const int view_h = viewport()->height();
    QPen line(QColor(PAGE_LINE), 2, Qt::DashLine);
    QFont font = this->font();
    font.setFamily(QStringLiteral("メイリオ"));
    font.setBold(true);
    font.setLetterSpacing(QFont::PercentageSpacing, 92);
    // Rounds up: 10 photos at 4 per page give 3 pages, the last holding rows 8 and 9.
    const int pages = (count() + _per_page - 1) / _per_page;
    for (int page = 0; page < pages; ++page) {
        const int first = page * _per_page;
        const int last = std::min((page + 1) * _per_page, count()) - 1;
        const int top = row_rect(first).top() - spacing();
        const int bottom = row_rect(last).bottom() + spacing();
        // Pages below the view end the loop and pages above it are skipped, which relies on pages
        // following each other down the view.
        if (top > view_h) {
            break;
        }
        if (bottom < 0) {
            continue;
        }
        // The dashed line is drawn only at the top of each page after the first, that is, between
        // pages.
        if (page > 0) {
            painter.setPen(line);
            painter.drawLine(4, top, view_w - 4, top);
        }
        const QRect area(0, top, view_w, bottom - top);
        font.setPixelSize(page_overlay_pixel_size(area.width(), area.height()));
        painter.setFont(font);
        const QString text = QStringLiteral("%1 ページ").arg(page + 1);
        // The label is drawn twice: a faint dark shadow 3 px lower and to the right, then
        // translucent white on top.
        painter.setPen(QColor(0, 0, 0, 48));
        painter.drawText(area.translated(3, 3), Qt::AlignCenter, text);
        painter.setPen(QColor(255, 255, 255, 78));
        painter.drawText(area, Qt::AlignCenter, text);
    }
    painter.restore();
}

void PhotoGrid::_paint_drop_marker(QPainter& painter) {
    if (count() == 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const int position = *_drop_row;
    // A position at count means after the last item, so the marker goes on that item's far side.
    const bool at_end = position >= count();
    const QRect r = row_rect(at_end ? count() - 1 : position);
    const QString text = QStringLiteral("%1 番目").arg(_drop_no);
    const QFontMetrics metrics(font());
    const int w = metrics.horizontalAdvance(text) + 16;
    const int h = metrics.height() + 8;
    const int view_w = viewport()->width();
    const int view_h = viewport()->height();
    const QColor colour(DROP_LINE);
    QRect label;
    if (_mode == VIEW_LIST) {
        // List view: a horizontal bar between rows with ticks at both ends, and a label near the
        // right end kept inside the viewport.
        const int y = at_end ? r.bottom() + 2 : r.top() - 1;
        const int left = r.left() + 2;
        const int right = std::max(left + 20, view_w - 4);
        painter.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(left + 6, y, right - 6, y);
        painter.setPen(QPen(colour, 3));
        painter.drawLine(left + 2, y - 5, left + 2, y + 5);
        painter.drawLine(right - 2, y - 5, right - 2, y + 5);
        const int lx = std::max(0, std::min(right - w - 6, view_w - w));
        const int ly = std::max(0, std::min(y - h / 2, view_h - h));
        label = QRect(lx, ly, w, h);
    } else {
        // Icon views: a vertical bar left of the target item, or right of the last one, with cross
        // ticks. The label is centred above; it goes below when there is no room above, and back
        // above (pinned at 0) when neither fits.
        const int x = at_end ? r.right() + 3 : r.left() - 3;
        const int top = r.top() + 2;
        const int bottom = r.bottom() - 2;
        painter.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(x, top + 7, x, bottom - 7);
        painter.setPen(QPen(colour, 3));
        painter.drawLine(x - 7, top + 3, x + 7, top + 3);
        painter.drawLine(x - 7, bottom - 3, x + 7, bottom - 3);
        const int lx = std::max(0, std::min(x - w / 2, view_w - w));
        int ly = top - h - 4;
        if (ly < 0) {
            ly = bottom + 4;
            if (ly + h > view_h) {
                ly = std::max(0, top - h - 4);
            }
        }
        label = QRect(lx, ly, w, h);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(label, 5, 5);
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(label, Qt::AlignCenter, text);
    painter.restore();
}

// ---------------------------------------------------------------------------------------

bool PhotoGrid::_is_own_drag(const QDropEvent* event) const {
    // Only drags started in this view are accepted; enter, move and drop all ignore the others.
    return event->source() == this;
}

void PhotoGrid::dragEnterEvent(QDragEnterEvent* event) {
    if (!_is_own_drag(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    _set_drop_row(drop_row_at(event->position().toPoint()));
}

void PhotoGrid::dragMoveEvent(QDragMoveEvent* event) {
    if (!_is_own_drag(event)) {
        event->ignore();
        return;
    }
    // The view's own handling scrolls near the edges; the decision is ours.
    QListView::dragMoveEvent(event);
    event->setDropAction(Qt::MoveAction);
    event->accept();
    _set_drop_row(drop_row_at(event->position().toPoint()));
}

void PhotoGrid::dragLeaveEvent(QDragLeaveEvent* event) {
    // The marker is cleared before the base handler runs.
    _clear_drop_marker();
    QListView::dragLeaveEvent(event);
}

void PhotoGrid::dropEvent(QDropEvent* event) {
    if (!_is_own_drag(event)) {
        event->ignore();
        return;
    }
    // Kept to detect a drop that changed the number of photos.
    const int before = count();
    // The target is read before the marker is cleared.
    const int position = drop_row_at(event->position().toPoint());
    _clear_drop_marker();
    stopAutoScroll();
    const std::vector<int> rows = selected_rows();
    if (rows.empty()) {
        event->ignore();
        return;
    }
    // Rows ahead of the target leave first, so the index counts the remaining rows. Example: rows
    // {1, 2} dropped at position 5 give index 3, and the block becomes rows 3 and 4, just before
    // the former row 5.
    const int ahead = static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [&](int r) { return r < position; }));
    _move_rows_to(rows, position - ahead);
    // The view must remove nothing after the drag returns.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // When the count changed, dropFailed reports the old and new counts and no orderChanged is
    // sent.
    if (count() != before) {
        Q_EMIT dropFailed(QStringLiteral("並べ替えで枚数が変わりました(%1 → %2)。元に戻します。")
                              .arg(before)
                              .arg(count()));
        return;
    }
    Q_EMIT orderChanged();
}

void PhotoGrid::startDrag(Qt::DropActions supported_actions) {
    const int before = count();
    // The base call runs the whole drag, including the drop, so a smaller count afterwards means
    // the drag removed rows, and dropFailed reports how many.
    QListView::startDrag(supported_actions);
    _clear_drop_marker();
    if (count() < before) {
        Q_EMIT dropFailed(QStringLiteral("並べ替えのあとで写真が %1 枚減ったため、元に戻しました。")
                              .arg(before - count()));
    }
}

void PhotoGrid::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    const int key = event->key();
    // Ctrl+Left and Ctrl+Right move by one without clamping, so nothing moves at either end;
    // Ctrl+Up and Ctrl+Down move by a visual row and stop at the ends.
    if (mods == Qt::ControlModifier) {
        switch (key) {
            case Qt::Key_Left:
                move_selected(-1);
                return;
            case Qt::Key_Right:
                move_selected(1);
                return;
            case Qt::Key_Up:
                move_selected(-row_step(), true);
                return;
            case Qt::Key_Down:
                move_selected(row_step(), true);
                return;
            default:
                break;
        }
    }
    if (mods == Qt::NoModifier) {
        // Left on the first item of a visual row leaves the grid through leaveLeft instead of
        // wrapping to the row above.
        if (key == Qt::Key_Left && at_left_edge()) {
            Q_EMIT leaveLeft();
            return;
        }
        if (key == Qt::Key_Space) {
            _toggle_checks();
            return;
        }
        // D for 代表 (daihyō), H for 頻度 (hindo): the flags of the electronic delivery.
        if ((key == Qt::Key_D || key == Qt::Key_H) && _photos) {
            const std::vector<int> rows = _acted_rows();
            if (!rows.empty()) {
                _photos->toggle_delivery_flag(rows, key == Qt::Key_D
                                                        ? DeliveryFlag::representative
                                                        : DeliveryFlag::frequency);
            }
            return;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (current_row() >= 0) {
                Q_EMIT previewRequested(currentIndex().data(PATH_ROLE).toString());
            }
            return;
        }
    }
    // All other keys keep the view's usual navigation.
    QListView::keyPressEvent(event);
}

std::vector<int> PhotoGrid::_acted_rows() const {
    std::vector<int> rows = selected_rows();
    if (rows.empty() && current_row() >= 0) {
        rows.push_back(current_row());
    }
    return rows;
}

void PhotoGrid::_toggle_checks() {
    const std::vector<int> rows = _acted_rows();
    if (rows.empty() || !_photos) {
        return;
    }
    // The first row decides: if it is checked, all acted rows are unchecked, otherwise all are
    // checked.
    const bool first_used =
        model()->index(rows.front(), 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
    _photos->set_used(rows, !first_used);
}

}  // namespace photobook_tab
