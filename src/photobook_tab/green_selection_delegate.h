#pragma once

#include <QRect>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace photobook_tab {

// Paints the selection of the folder table and the photo grid clearly green: a single
// selected or current item gets a green frame only, several selected ones a green
// background with white text as well.
class GreenSelectionDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    // by_row: a selected table row gets one frame across all its cells (the folder table).
    // columns: the list view's date and size columns are painted (the photo grid).
    GreenSelectionDelegate(QAbstractItemView* view, bool by_row = false, bool columns = false);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    struct ColumnRects {
        QRect name;
        QRect date;
        QRect size;
    };
    // The name, date and size columns of a list-view item rectangle.
    static ColumnRects column_rects(const QRect& item, const QFontMetrics& metrics, int name_width);

  private:
    void _paint_columns(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index, const ColumnRects& rects, bool multi) const;

    QAbstractItemView* _view;
    bool _by_row;
    bool _columns;
};

}  // namespace photobook_tab
