#include "photobook_tab/folder_row_delegate.h"

#include <QSignalBlocker>

#include "photobook_tab/folder_columns.h"

namespace photobook_tab {

FolderRowDelegate::FolderRowDelegate(QAbstractItemView* view)
    : GreenSelectionDelegate(view, true, false) {}

void FolderRowDelegate::set_kinds(const std::vector<int>& kinds, const FormShapes& shapes) {
    kinds_ = kinds;
    shapes_ = shapes;
}

QWidget* FolderRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    if (index.column() != COL_KIND) {
        return GreenSelectionDelegate::createEditor(parent, option, index);
    }
    auto* cell = new KindCell(kinds_, shapes_, index.data(Qt::EditRole).toInt(), parent);
    // A form picked is the row's form at once, as a check box ticked is.
    auto* self = const_cast<FolderRowDelegate*>(this);
    connect(cell->combo, &QComboBox::currentIndexChanged, self,
            [self, cell] { Q_EMIT self->commitData(cell); });
    return cell;
}

void FolderRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* cell = qobject_cast<KindCell*>(editor);
    if (!cell) {
        GreenSelectionDelegate::setEditorData(editor, index);
        return;
    }
    // A kind the template does not offer leaves the picker where it is.
    const int at = cell->findData(index.data(Qt::EditRole));
    if (at >= 0) {
        const QSignalBlocker quiet(cell->combo);
        cell->setCurrentIndex(at);
    }
}

void FolderRowDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
    if (auto* cell = qobject_cast<KindCell*>(editor)) {
        model->setData(index, cell->currentData(), Qt::EditRole);
        return;
    }
    GreenSelectionDelegate::setModelData(editor, model, index);
}

void FolderRowDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
    GreenSelectionDelegate::initStyleOption(option, index);
    if (index.column() == COL_KIND) {
        // The picker stands over the cell; its text would show through the margins.
        option->text.clear();
        option->features &= ~QStyleOptionViewItem::HasDisplay;
    }
}

}  // namespace photobook_tab
