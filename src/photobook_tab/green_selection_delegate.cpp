/*
 * Paints the folder table's and the photo grid's items through the current style, then draws a
 * green frame on top for a selected or current item. paint first finds out whether more than one
 * item is selected. When several are, the style option is recoloured green with white text; when
 * only one is, its selected state is removed. In the grid's list view the item is split into name,
 * date and size columns: the style draws only the name, and _paint_columns writes the other two.
 * In page view the item rectangle loses the page band, and sizeHint hands back the grid's own item
 * size.
 */
#include "photobook_tab/green_selection_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPainter>
#include <algorithm>

#include "photobook_tab/item_roles.h"
#include "photobook_tab/photo_grid.h"

namespace photobook_tab {

namespace {

// Whether more than one item (or, by row, more than one row) is selected; stops counting
// at two so that large grids stay cheap to paint.
bool several_selected(const QItemSelectionModel* model, bool by_row) {
    // With no selection model, nothing counts as several selected.
    if (!model) {
        return false;
    }
    if (by_row) {
        // In a table, selectedRows returns only rows whose every column is selected, so one whole
        // row gives 1 and two rows give 2.
        return model->selectedRows().size() > 1;
    }
    qsizetype n = 0;
    // Each range adds height × width, computed in qsizetype so that a large block cannot overflow
    // int; a single 3 × 1 range gives 3 and returns at once.
    for (const QItemSelectionRange& range : model->selection()) {
        n += qsizetype(range.height()) * range.width();
        if (n > 1) {
            return true;
        }
    }
    return false;
}

}  // namespace

// paint calls _view->selectionModel() and _view->currentIndex() without a check, so view must not
// be null; it also becomes the delegate's parent.
GreenSelectionDelegate::GreenSelectionDelegate(QAbstractItemView* view, bool by_row, bool columns)
    : QStyledItemDelegate(view), _view(view), _by_row(by_row), _columns(columns) {}

GreenSelectionDelegate::ColumnRects GreenSelectionDelegate::column_rects(
    const QRect& item, const QFontMetrics& metrics, int name_width) {
    // The date and size columns take their sample text's width plus the gap. The name column takes
    // name_width, trimmed so the other two fit with 8 px to spare, but never narrower than 120.
    // Example: item width 600, date_w 150, size_w 90, name_width 500 gives min(500, 352) = 352. An
    // item width of 300 gives 52, which is raised to 120, and the date and size columns then run
    // past the item's right edge.
    const int date_w = metrics.horizontalAdvance(QString::fromLatin1(DATE_SAMPLE)) + COL_GAP;
    const int size_w = metrics.horizontalAdvance(QString::fromLatin1(SIZE_SAMPLE)) + COL_GAP;
    const int name_w = std::max(120, std::min(name_width, item.width() - date_w - size_w - 8));
    ColumnRects rects;
    rects.name = QRect(item.left(), item.top(), name_w, item.height());
    rects.date = QRect(item.left() + name_w, item.top(), date_w, item.height());
    rects.size = QRect(item.left() + name_w + date_w, item.top(), size_w, item.height());
    return rects;
}

void GreenSelectionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    // Null when the view is not a PhotoGrid (the folder table); the page and column steps below
    // are then skipped.
    const auto* grid = qobject_cast<const PhotoGrid*>(_view);
    const bool selected = option.state & QStyle::State_Selected;
    // The several-selected count is only taken for a selected item, so painting unselected items
    // stays cheap.
    const bool multi = selected && several_selected(_view->selectionModel(), _by_row);

    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // Page view: half of PAGE_BAND is cut from the top and from the bottom (12 px each for a band
    // of 24), leaving room for the grid's dashed page lines.
    if (grid && !_by_row && grid->page_mode()) {
        const int half = PAGE_BAND / 2;
        opt.rect = option.rect.adjusted(0, half, 0, -half);
    }
    // Kept separately because opt.rect may later shrink to the name column, while the backgrounds
    // and the frame cover the whole item.
    const QRect paint_rect = opt.rect;
    const bool columns = _columns && grid && grid->view_mode() == VIEW_LIST;

    // Several selected: a green highlight with white text. One selected: the state is cleared so
    // the style paints it as unselected, and only the frame drawn below marks it.
    if (multi) {
        opt.palette.setColor(QPalette::Highlight, QColor(SELECT_BG));
        opt.palette.setColor(QPalette::HighlightedText, Qt::white);
        opt.showDecorationSelected = true;
    } else {
        opt.state &= ~QStyle::State_Selected;
    }

    ColumnRects rects;
    if (columns) {
        rects = column_rects(paint_rect, opt.fontMetrics, grid->name_column_width());
        // In columns mode the base colour, the model's background and any green fill are painted
        // here across the whole row, because the style will draw only the name column. The
        // highlight is made transparent so that the style does not lay a second green fill over
        // the name part alone.
        painter->fillRect(paint_rect, opt.palette.color(QPalette::Base));
        const QVariant background = index.data(Qt::BackgroundRole);
        if (background.canConvert<QBrush>()) {
            const QBrush brush = background.value<QBrush>();
            if (brush.style() != Qt::NoBrush) {
                painter->fillRect(paint_rect, brush);
            }
        }
        if (multi) {
            painter->fillRect(paint_rect, QColor(SELECT_BG));
            opt.palette.setColor(QPalette::Highlight, Qt::transparent);
        }
        opt.rect = rects.name;
    }

    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    if (columns) {
        _paint_columns(painter, opt, index, rects, multi);
    }

    // By row, the current index matches when it is any cell of the same row under the same parent;
    // otherwise it must be this exact index.
    const QModelIndex current = _view->currentIndex();
    const bool is_current = _by_row ? (current.isValid() && current.row() == index.row() &&
                                       current.parent() == index.parent())
                                    : current == index;
    // An item that is neither selected nor current gets no frame.
    if (!selected && !is_current) {
        return;
    }
    painter->save();
    painter->setPen(QPen(QColor(SELECT_BORDER), 2));
    painter->setBrush(Qt::NoBrush);
    // Each cell draws its own top and bottom lines; only the first column adds a left edge and
    // only the last adds a right edge, so the cells join into one frame around the row. Lines are
    // set 1 px in so that the 2 px pen stays inside the cell.
    if (_by_row) {
        const QRect r = paint_rect;
        painter->drawLine(r.left(), r.top() + 1, r.right(), r.top() + 1);
        painter->drawLine(r.left(), r.bottom() - 1, r.right(), r.bottom() - 1);
        if (index.column() == 0) {
            painter->drawLine(r.left() + 1, r.top(), r.left() + 1, r.bottom());
        }
        if (index.column() == index.model()->columnCount(index.parent()) - 1) {
            painter->drawLine(r.right() - 1, r.top(), r.right() - 1, r.bottom());
        }
    } else {
        // The inset of (1, 1, −2, −2) keeps the 2 px pen inside the item.
        painter->drawRect(paint_rect.adjusted(1, 1, -2, -2));
    }
    painter->restore();
}

void GreenSelectionDelegate::_paint_columns(QPainter* painter, const QStyleOptionViewItem& option,
                                            const QModelIndex& index, const ColumnRects& rects,
                                            bool multi) const {
    // Text colour: white on the green fill when several are selected, else the model's foreground
    // brush if it has one, else the palette's text colour.
    QColor colour = option.palette.color(QPalette::Text);
    if (multi) {
        colour = Qt::white;
    } else {
        const QVariant foreground = index.data(Qt::ForegroundRole);
        if (foreground.canConvert<QBrush>()) {
            const QBrush brush = foreground.value<QBrush>();
            if (brush.style() != Qt::NoBrush) {
                colour = brush.color();
            }
        }
    }
    painter->save();
    painter->setPen(colour);
    painter->setFont(option.font);
    // The date and size texts are right-aligned in their columns with an 8 px right margin and
    // elided on the right to fit; empty texts are skipped.
    const std::pair<int, QRect> cells[] = {{DATE_ROLE, rects.date}, {SIZE_ROLE, rects.size}};
    for (const auto& [role, rect] : cells) {
        const QString text = index.data(role).toString();
        if (text.isEmpty()) {
            continue;
        }
        const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, rect.width() - 8);
        painter->drawText(rect.adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, shown);
    }
    painter->restore();
}

QSize GreenSelectionDelegate::sizeHint(const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    const auto* grid = qobject_cast<const PhotoGrid*>(_view);
    // In page view every item takes the grid cell minus spacing, so the items fit the cells that
    // page_cell computed.
    if (grid && !_by_row && grid->page_mode()) {
        return grid->item_size_hint();
    }
    return QStyledItemDelegate::sizeHint(option, index);
}

}  // namespace photobook_tab
