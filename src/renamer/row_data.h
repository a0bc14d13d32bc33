#pragma once

#include <QColor>
#include <QString>
#include <Qt>
#include <array>
#include <utility>

#include "renamer/local_datetime.h"

// Names the rename list shares: photo extensions, row kinds, colours and the roles of its
// model.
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

// Data roles of the list's model (rename_list_model.h).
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
// Marked for deletion or going elsewhere: the view hides the row.
inline constexpr int HIDDEN_ROLE = Qt::UserRole + 9;
// The name on disk; ".." for the go-up row.
inline constexpr int NAME_ROLE = Qt::UserRole + 10;

// The name ends (lower-cased) with one of IMAGE_EXTS.
bool is_photo_name(const QString& name);

// Name split at its last dot: {stem, extension}; no dot: {name, ""}.
std::pair<QString, QString> split_name(const QString& name);

}  // namespace renamer
