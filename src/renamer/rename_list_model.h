#pragma once

#include <QAbstractListModel>

namespace renamer {

class RenameSession;

// The rows of the folder shown, as the list draws them, read from the session each time:
// the list keeps no copy. The session's change signals arrive here as the model signals
// views understand. Roles: Qt's display text and text colour, and those of row_data.h.
class RenameListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    explicit RenameListModel(RenameSession& session, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    void reset();

    RenameSession& session_;
    // Rows the views were told about. The session changes its rows before it says so;
    // between the two, views must still see the count they know.
    int count_ = 0;
};

}  // namespace renamer
