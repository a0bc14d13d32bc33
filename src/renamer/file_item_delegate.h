#pragma once

#include <QStyledItemDelegate>

namespace renamer {

// Paints a rename row: the red mark fill, the row's own text colour, and the blue frame
// of the current row instead of any selection highlight.
class FileItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // A little taller than the text, so that the frame and the mark fill do not touch it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace renamer
