/*
 * Presents the session's rows to Qt views without keeping a copy: each data() call looks the row
 * up in the session. Session signals become model signals: a listing or failed listing resets the
 * model, changed rows become dataChanged, and a single inserted or removed row becomes a begin/end
 * pair. The session changes its vector before it signals, so count_, changed_at_ and shift_ let
 * views that query inside beginInsertRows or beginRemoveRows still see the old rows.
 */
#include "renamer/rename_list_model.h"

#include <QBrush>
#include <QColor>

#include "renamer/rename_row.h"
#include "renamer/rename_session.h"
#include "renamer/row_data.h"

namespace renamer {

RenameListModel::RenameListModel(RenameSession& session, QObject* parent)
    : QAbstractListModel(parent), session_(session), count_(session.row_count()) {
    connect(&session_, &RenameSession::listed, this, &RenameListModel::reset);
    connect(&session_, &RenameSession::listingFailed, this, &RenameListModel::reset);
    connect(&session_, &RenameSession::rowsChanged, this, [this](int first, int last) {
        // Reversed ranges, or ranges past the rows views were told about, are not signalled.
        if (first <= last && first >= 0 && last < count_) {
            Q_EMIT dataChanged(index(first), index(last));
        }
    });
    connect(&session_, &RenameSession::rowInserted, this, [this](int row) {
        // The index mapping applies only around the begin call; count_ moves after it, just before
        // the end call.
        changed_at_ = row;
        shift_ = 1;
        beginInsertRows(QModelIndex(), row, row);
        changed_at_ = -1;
        ++count_;
        endInsertRows();
    });
    connect(&session_, &RenameSession::rowRemoved, this, [this](int row) {
        changed_at_ = row;
        shift_ = -1;
        beginRemoveRows(QModelIndex(), row, row);
        changed_at_ = -1;
        --count_;
        endRemoveRows();
    });
}

void RenameListModel::reset() {
    beginResetModel();
    count_ = session_.row_count();
    endResetModel();
}

int RenameListModel::session_row(int row) const {
    // With a row inserted at 2, model row 2 still means the old row, now session row 3; with a row
    // removed at 2, model row 2 is the vanished row (-1) and model row 3 reads session row 2.
    if (changed_at_ < 0 || row < changed_at_) {
        return row;
    }
    if (shift_ < 0 && row == changed_at_) {
        return -1;
    }
    return row + shift_;
}

int RenameListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

QVariant RenameListModel::data(const QModelIndex& index, int role) const {
    // An invalid index and a vanished row both become -1; any row valid_row refuses gets an empty
    // QVariant.
    const int at = index.isValid() ? session_row(index.row()) : -1;
    if (!session_.valid_row(at)) {
        return {};
    }
    const RenameRow& row = session_.row(at);
    switch (role) {
        case Qt::DisplayRole:
            return display_name(row, session_.folder());
        case Qt::ForegroundRole:
            if (!row.is_file()) {
                return QBrush(QColor(QLatin1String(FOLDER_COLOR)));
            }
            if (row.shows_pending()) {
                return QBrush(QColor(QLatin1String(PENDING_COLOR)));
            }
            return {};
        case KIND_ROLE:
            return row.kind;
        case PATH_ROLE:
            return row.path;
        case NAME_ROLE:
            return row.is_up() ? QStringLiteral("..") : row.on_disk_name();
        case STEM_ROLE:
            return row.stem;
        case DELETE_ROLE:
            return row.deleted;
        case MARK_ROLE:
            return row.marked;
        case DT_ROLE:
            return row.dt ? QVariant::fromValue(*row.dt) : QVariant();
        case FTIME_ROLE:
            return row.ftime;
        case MOVE_ROLE:
            return row.move;
        case COUNT_ROLE:
            return row.is_dir() ? QVariant(row.count) : QVariant();
        case HIDDEN_ROLE:
            return row.hidden;
        default:
            return {};
    }
}

}  // namespace renamer
