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
    // The session's row that model row shows, or -1 for a row the session no longer has.
    int session_row(int row) const;

    RenameSession& session_;
    // Rows the views were told about. The session inserts or removes a row before it says
    // so; until the model has announced that, views see the rows as they were: below
    // changed_at_, session rows are moved by shift_ (+1 inserted, -1 removed).
    int count_ = 0;
    int changed_at_ = -1;
    int shift_ = 0;
};

}  // namespace renamer
