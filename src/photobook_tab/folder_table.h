#pragma once

#include <QList>
#include <QTableWidget>
#include <optional>
#include <utility>

namespace photobook_tab {

// The folder rows of the photobook tab. It never moves rows itself: a row carries a cell
// widget that would not travel with it, so a drop is only reported and the tab rebuilds.
class FolderTable : public QTableWidget {
    Q_OBJECT

  public:
    explicit FolderTable(QWidget* parent = nullptr);

    // The row before which rows dropped at pos (viewport coordinates) would go.
    int _drop_position(const QPoint& pos) const;

  Q_SIGNALS:
    void rowsDropped(const QList<int>& rows, int target);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supported) override;

  private:
    std::optional<std::pair<QList<int>, int>> _pending;
};

}  // namespace photobook_tab
