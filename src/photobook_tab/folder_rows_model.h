#pragma once

#include <QAbstractTableModel>
#include <QModelIndexList>
#include <QStringList>

namespace photobook_tab {

class PhotobookSession;

// The folder rows of a session as a table (columns COL_USE ... COL_COUNT): what a view
// shows comes from the session and what the user changes goes straight back into it.
class FolderRowsModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit FolderRowsModel(PhotobookSession& session, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Rows are dragged to another place, never copied.
    Qt::DropActions supportedDropActions() const override;

  private:
    void on_row_changed(int row);
    void on_photos_changed(const QString& folder);
    void on_rows_about_to_move();
    void on_rows_moved();

    PhotobookSession& session_;
    // While rows move: the indexes held by views and the folder of each, so that the
    // selection and the current row follow their folders.
    QModelIndexList moving_;
    QStringList moving_folders_;
};

}  // namespace photobook_tab
