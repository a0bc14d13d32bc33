/*
 * Draws each row of the rename list by hand instead of using the style's item painting. The order
 * is: base fill, then the mark fill, then elided text, then a two-pixel frame around the current
 * row. Text colour is white on a marked row, otherwise the row's ForegroundRole, otherwise the
 * palette text colour; FontRole replaces the option font. Selection state is never read, so a
 * selected row looks like any other.
 */
#include "renamer/file_item_delegate.h"

#include <QAbstractItemView>
#include <QPainter>

#include "renamer/row_data.h"

namespace renamer {

void FileItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    painter->save();
    const QRect rect = option.rect;
    painter->fillRect(rect, option.palette.base());
    const bool marked = index.data(MARK_ROLE).toBool();
    if (marked) {
        painter->fillRect(rect, MARK_COLOR);
    }

    QColor color = option.palette.color(QPalette::Text);
    if (marked) {
        color = Qt::white;
    } else if (const QVariant own = index.data(Qt::ForegroundRole); own.isValid()) {
        color = own.value<QBrush>().color();
    }
    QFont font = option.font;
    if (const QVariant own = index.data(Qt::FontRole); own.isValid()) {
        font = own.value<QFont>();
    }
    painter->setFont(font);
    painter->setPen(color);
    // The text gets 8 pixels of left padding and 6 on the right, and is elided to that width, so
    // long names end in an ellipsis instead of running past the row.
    const QRect text_rect = rect.adjusted(8, 0, -6, 0);
    const QString text = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(),
                                                       Qt::ElideRight, text_rect.width());
    painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter, text);

    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The frame follows the view's current index, which FileListWidget moves without selecting
    // anything. It is drawn inset so the 2-pixel pen stays inside rect.
    if (view && view->currentIndex() == index) {
        QPen pen{QColor(QLatin1String(CURSOR_BORDER))};
        pen.setWidth(2);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect.adjusted(1, 1, -2, -2));
    }
    painter->restore();
}

QSize FileItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // For example, a 20-pixel default height becomes 26.
    size.setHeight(size.height() + 6);
    return size;
}

}  // namespace renamer
