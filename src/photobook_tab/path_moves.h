#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "photobook_tab/photo_store.h"

namespace photobook_tab {

// What a commit of the rename tab did on disk: each pair is a path before the commit and
// the same file's or folder's path after it. The pairs hold together, not one after the
// other, so a swap of two names is two pairs.
using PathMoves = QList<QPair<QString, QString>>;

// Where path went: the pair naming it, else the pair naming the nearest folder above it;
// none when the commit did not touch it. Paths are compared as the file system does.
std::optional<QString> moved_path(const QString& path, const PathMoves& moves);

// The store after the moves: folder keys and photo paths follow them, each photo keeps its
// exclusion, caption and place; a photo moved into another folder goes to the end of that
// folder's list.
PhotoStore moved_store(const PhotoStore& store, const PathMoves& moves);

}  // namespace photobook_tab
