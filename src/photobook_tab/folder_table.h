#pragma once

#include <QList>
#include <QPersistentModelIndex>
#include <QTableView>
#include <optional>
#include <utility>
#include <vector>

#include "photobook_tab/form_picker.h"

namespace photobook_tab {

class FolderRowDelegate;

// The view of the folder rows (a FolderRowsModel): a form picker open on every row in view, the
// folder names readable, the selection painted green. It moves no rows itself: a drop is
// reported, and the rows move in the session behind the model.
class FolderTable : public QTableView {
    Q_OBJECT

  public:
    explicit FolderTable(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    // The forms every row's picker offers; the pickers are made anew.
    void set_kinds(const std::vector<int>& kinds, const FormShapes& shapes);
    // The form picker of a row, or none.
    KindCell* kind_cell(int row) const;
    // The row before which rows dropped at pos (viewport coordinates) would go.
    int drop_position(const QPoint& pos) const;

  Q_SIGNALS:
    void rowsDropped(const QList<int>& rows, int target);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supported) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Gives the rows in view and near it a form picker, and takes it from the others.
    void open_pickers();
    void close_pickers();
    // First and last row (inclusive) that should have a picker now.
    std::pair<int, int> picker_rows() const;
    void sync_highlight();

    FolderRowDelegate* delegate_ = nullptr;
    std::vector<QPersistentModelIndex> pickers_;
    std::optional<std::pair<QList<int>, int>> pending_;
};

}  // namespace photobook_tab
