/*
 * Presents the session's folder rows as a flat table model: reads come straight from the session's
 * rows and photo store, and check, subtitle and form edits go back through set_row. The session
 * drives every notification. Its reset signals map onto the model's begin and end reset. A changed
 * row repaints all of its columns, while a photo change repaints only the count cell. A reorder is
 * bracketed by layout signals, and around it the persistent indexes held by views are remembered
 * with their folder paths and remapped to wherever each folder landed.
 */
#include "photobook_tab/folder_rows_model.h"

#include <array>

#include "base/path_text.h"
#include "core/photos.h"
#include "photobook_tab/folder_columns.h"
#include "photobook_tab/item_roles.h"
#include "photobook_tab/photobook_session.h"

namespace photobook_tab {

namespace {

struct ColumnText {
    const char* header;
    const char* header_tip;
    const char* cell_tip;
};

// One entry per column, indexed by column number, so the order must match the COL_ constants; a
// null tip makes that role return an empty QVariant.
constexpr std::array<ColumnText, COL_COUNT_ALL> COLUMN_TEXTS{{
    {"作成", "チェックを外すと、このフォルダのシートは作りません",
     "チェックを外すと、このフォルダのシートは作りません"},
    {"フォルダ", "写真の入っているフォルダ。\n行をドラッグすると、シートの順番を入れ替えられます",
     nullptr},
    {"帳票", "1ページに何枚並べるか\n一覧の上で F4 (または Alt+↓) を押すと選べます", nullptr},
    {"タイトル", "上の「タイトル」をこのシートに書くか", "上の「タイトル」をこのシートに書きます"},
    {"サブタイトル",
     "シートに書くサブタイトル。\nチェックを外すと書きません。文字は直接書き換えられます",
     "シートに書くサブタイトル(小分類)。直接書き換えられます。\nチェックを外すと書きません"},
    {"ファイル名", "写真のファイル名をシートに書くか", "写真のファイル名をシートに書きます"},
    {"日時", "撮影日時をシートに書くか(書き方は設定で変えられます)",
     "撮影日時をシートに書きます(書き方は「設定」で変えられます)"},
    {"枚数", nullptr, nullptr},
}};

// The setting behind a column's check box, or none for the columns without one.
bool RowState::*check_of(int column) {
    switch (column) {
        case COL_USE:
            return &RowState::use;
        case COL_MAJOR:
            return &RowState::with_major;
        case COL_MINOR:
            return &RowState::with_minor;
        case COL_CAPTION:
            return &RowState::with_caption;
        case COL_DATE:
            return &RowState::with_date;
        // Any other column, such as COL_FOLDER or COL_COUNT, has no setting, so flags() gives it
        // no check box and setData refuses a CheckStateRole on it.
        default:
            return nullptr;
    }
}

}  // namespace

FolderRowsModel::FolderRowsModel(PhotobookSession& session, QObject* parent)
    : QAbstractTableModel(parent), session_(session) {
    // The session's reset brackets become the model's own, so views drop every index and re-read
    // rowCount; the session has to emit aboutToReset before it changes its rows.
    connect(&session_, &PhotobookSession::aboutToReset, this, &FolderRowsModel::beginResetModel);
    connect(&session_, &PhotobookSession::reset, this, &FolderRowsModel::endResetModel);
    connect(&session_, &PhotobookSession::rowChanged, this, &FolderRowsModel::on_row_changed);
    connect(&session_, &PhotobookSession::photosChanged, this, &FolderRowsModel::on_photos_changed);
    connect(&session_, &PhotobookSession::rowsAboutToMove, this,
            &FolderRowsModel::on_rows_about_to_move);
    connect(&session_, &PhotobookSession::rowsMoved, this, &FolderRowsModel::on_rows_moved);
}

int FolderRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(session_.rows().size());
}

int FolderRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COL_COUNT_ALL;
}

QVariant FolderRowsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    // checkIndex has already confirmed that the row and column are in range, so this lookup and
    // the one into COLUMN_TEXTS need no further bound checks.
    const RowState& row = session_.rows()[index.row()];
    const int column = index.column();
    // PATH_ROLE answers in every column with the full folder path, so a caller can read it from
    // any cell of the row.
    if (role == PATH_ROLE) {
        return row.folder;
    }
    if (role == Qt::ToolTipRole) {
        if (column == COL_FOLDER) {
            // The cell itself shows only the last path part (see COL_FOLDER below); the full path
            // is given as its tooltip.
            return row.folder;
        }
        const char* tip = COLUMN_TEXTS[column].cell_tip;
        return tip ? QVariant(QString::fromUtf8(tip)) : QVariant();
    }
    if (role == Qt::CheckStateRole) {
        const bool RowState::*check = check_of(column);
        // The state is returned as an int and only for columns check_of maps; for the others an
        // empty QVariant means no box is drawn.
        return check ? QVariant(int(row.*check ? Qt::Checked : Qt::Unchecked)) : QVariant();
    }
    const bool shown = role == Qt::DisplayRole;
    switch (column) {
        case COL_FOLDER:
            return shown ? QVariant(base::path_text::file_name(row.folder)) : QVariant();
        case COL_KIND:
            if (role == Qt::EditRole) {
                // The editor gets the raw kind number, while DisplayRole shows its label; setData
                // reads the number back as an int.
                return row.kind;
            }
            return shown ? QVariant(photobook_core::kind_label(row.kind)) : QVariant();
        case COL_MINOR:
            return shown || role == Qt::EditRole ? QVariant(row.minor) : QVariant();
        case COL_COUNT:
            if (role == Qt::TextAlignmentRole) {
                return int(Qt::AlignCenter);
            }
            // Example: for a folder of 12 photos of which used_count reports 9, the cell reads "9
            // / 12".
            return shown
                       ? QVariant(QString::asprintf("%d / %d", session_.used_count(row.folder),
                                                    int(session_.photos().list(row.folder).size())))
                       : QVariant();
        default:
            return {};
    }
}

QVariant FolderRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections outside the table go to the base class, which also keeps
    // COLUMN_TEXTS from being indexed out of bounds.
    if (orientation != Qt::Horizontal || section < 0 || section >= COL_COUNT_ALL) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    const ColumnText& text = COLUMN_TEXTS[section];
    if (role == Qt::DisplayRole) {
        return QString::fromUtf8(text.header);
    }
    if (role == Qt::ToolTipRole && text.header_tip) {
        return QString::fromUtf8(text.header_tip);
    }
    return {};
}

Qt::ItemFlags FolderRowsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        // Dropped rows go between rows, never onto one.
        return Qt::ItemIsDropEnabled;
    }
    // Every cell can start a drag, so a row can be dragged from any column.
    Qt::ItemFlags flags =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    if (check_of(index.column())) {
        flags |= Qt::ItemIsUserCheckable;
    }
    if (index.column() == COL_MINOR || index.column() == COL_KIND) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool FolderRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return false;
    }
    // A copy is changed and handed to set_row whole; views hear of the change only through the
    // session's rowChanged signal.
    RowState row = session_.rows()[index.row()];
    if (role == Qt::CheckStateRole) {
        bool RowState::*check = check_of(index.column());
        if (!check) {
            return false;
        }
        // Any value other than Qt::Checked, including a value that is not a number, clears the
        // setting.
        row.*check = value.toInt() == Qt::Checked;
    } else if (role == Qt::EditRole && index.column() == COL_MINOR) {
        row.minor = value.toString();
    } else if (role == Qt::EditRole && index.column() == COL_KIND) {
        bool ok = false;
        // A value that does not convert to an int is refused and the row is left as it was.
        row.kind = value.toInt(&ok);
        if (!ok) {
            return false;
        }
    } else {
        return false;
    }
    session_.set_row(index.row(), row);
    return true;
}

Qt::DropActions FolderRowsModel::supportedDropActions() const {
    return Qt::MoveAction;
}

void FolderRowsModel::on_row_changed(int row) {
    // All columns, since one set_row may have changed any of them.
    Q_EMIT dataChanged(index(row, 0), index(row, COL_COUNT_ALL - 1));
}

void FolderRowsModel::on_photos_changed(const QString& folder) {
    // A folder with no row gives a negative number, and nothing is emitted.
    const int row = session_.row_of(folder);
    if (row >= 0) {
        Q_EMIT dataChanged(index(row, COL_COUNT), index(row, COL_COUNT), {Qt::DisplayRole});
    }
}

void FolderRowsModel::on_rows_about_to_move() {
    // Views must be told before their persistent indexes are read; each folder is recorded now,
    // while the session still holds the old order.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    moving_ = persistentIndexList();
    moving_folders_.clear();
    for (const QModelIndex& held : moving_) {
        moving_folders_ << session_.rows()[held.row()].folder;
    }
}

void FolderRowsModel::on_rows_moved() {
    QModelIndexList moved;
    for (int i = 0; i < moving_.size(); ++i) {
        const int row = session_.row_of(moving_folders_[i]);
        // Each held index moves to its folder's new row in the same column; a folder with no row
        // left maps to an invalid index.
        moved << (row >= 0 ? index(row, moving_[i].column()) : QModelIndex());
    }
    changePersistentIndexList(moving_, moved);
    // Cleared before layoutChanged, so the lists hold nothing between moves.
    moving_.clear();
    moving_folders_.clear();
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace photobook_tab
