#pragma once

#include <vector>

#include "photobook_tab/form_picker.h"
#include "photobook_tab/green_selection_delegate.h"

namespace photobook_tab {

// The folder table's cells: painted with the green row frame, the subtitle typed in a line
// edit, and the form of each row chosen in a form picker (a KindCell) that the table keeps
// open on every row.
class FolderRowDelegate : public GreenSelectionDelegate {
    Q_OBJECT

  public:
    explicit FolderRowDelegate(QAbstractItemView* view);

    // The forms the pickers made from now on offer.
    void set_kinds(const std::vector<int>& kinds, const FormShapes& shapes);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  private:
    std::vector<int> kinds_{2, 3};
    FormShapes shapes_;
};

}  // namespace photobook_tab
