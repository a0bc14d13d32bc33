#pragma once

#include <QColor>
#include <QString>
#include <Qt>
#include <array>
#include <utility>

#include "renamer/local_datetime.h"

class QListWidgetItem;

// What a row of the rename list carries, and the values derived from it. Every piece of
// the tab reads rows through these, so that "pending" or "active" means one thing.
namespace renamer {

inline constexpr std::array<const char*, 2> IMAGE_EXTS{".jpg", ".jpeg"};
inline constexpr const char* DELETE_DIRNAME = "削除";
inline constexpr const char* KIND_FILE = "file";
inline constexpr const char* KIND_DIR = "dir";
inline constexpr const char* KIND_UP = "up";

inline constexpr const char* PENDING_COLOR = "#ffb300";
inline constexpr const char* FOLDER_COLOR = "#4fc3f7";
inline const QColor MARK_COLOR{229, 57, 53, 191};
inline constexpr const char* CURSOR_BORDER = "#1565c0";

// Item data roles of the list.
inline constexpr int PATH_ROLE = Qt::UserRole;
inline constexpr int STEM_ROLE = Qt::UserRole + 1;
inline constexpr int DELETE_ROLE = Qt::UserRole + 2;
inline constexpr int MARK_ROLE = Qt::UserRole + 3;
// A LocalDateTime, or nothing.
inline constexpr int DT_ROLE = Qt::UserRole + 4;
// true, or nothing.
inline constexpr int FTIME_ROLE = Qt::UserRole + 5;
inline constexpr int KIND_ROLE = Qt::UserRole + 6;
inline constexpr int MOVE_ROLE = Qt::UserRole + 7;
inline constexpr int COUNT_ROLE = Qt::UserRole + 8;

// The name ends (lower-cased) with one of IMAGE_EXTS.
bool is_photo_name(const QString& name);

QString row_kind(const QListWidgetItem* item);
// A row without a kind counts as a photo row.
bool is_file_row(const QListWidgetItem* item);
bool is_dir_row(const QListWidgetItem* item);
bool is_up_row(const QListWidgetItem* item);

QString row_path(const QListWidgetItem* item);
// The last component of the path.
QString on_disk_name(const QListWidgetItem* item);
QString on_disk_stem(const QListWidgetItem* item);
// From the last dot of the on-disk name, as on disk; empty for folder rows.
QString row_extension(const QListWidgetItem* item);
QString proposed_stem(const QListWidgetItem* item);
QString proposed_name(const QListWidgetItem* item);
QString move_target(const QListWidgetItem* item);
bool is_deleted(const QListWidgetItem* item);
bool is_marked(const QListWidgetItem* item);
bool has_pending_dt(const QListWidgetItem* item);
bool has_ftime(const QListWidgetItem* item);

// Photo row whose proposed stem differs from the on-disk stem (case-sensitive).
bool is_renamed(const QListWidgetItem* item);
bool is_pending(const QListWidgetItem* item);
// A photo row that is not hidden.
bool is_active(const QListWidgetItem* item);

// Name split at its last dot: {stem, extension}; no dot: {name, ""}.
std::pair<QString, QString> split_name(const QString& name);

}  // namespace renamer
