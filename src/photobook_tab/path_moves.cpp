/*
 * Applies the rename tab's on-disk moves to single paths and to a whole photo store. moved_path
 * compares comparison keys and rewrites the path under the longest matching source. moved_store
 * rebuilds the store folder by folder through moved_path. Photos that stay in their folder keep
 * their place; photos that land in another folder are collected and appended only after every
 * folder has been rebuilt.
 */
#include "photobook_tab/path_moves.h"

#include <QDir>
#include <QHash>
#include <utility>
#include <vector>

#include "base/path_text.h"

namespace photobook_tab {

namespace pt = base::path_text;

std::optional<QString> moved_path(const QString& path, const PathMoves& moves) {
    const QString key = pt::same_path_key(path);
    // A path with an empty key matches no move.
    if (key.isEmpty()) {
        return std::nullopt;
    }
    int best = -1;
    qsizetype best_length = -1;
    for (int i = 0; i < moves.size(); ++i) {
        const QString from = pt::same_path_key(moves[i].first);
        // Sources no longer than the best match so far are skipped, so the longest (nearest)
        // source wins and the first of equal length is kept.
        if (from.isEmpty() || from.size() <= best_length) {
            continue;
        }
        // A separator is required after a shorter source, so a folder named b does not match a
        // sibling named bc.
        if (key == from || key.startsWith(from + QDir::separator())) {
            best = i;
            best_length = from.size();
        }
    }
    if (best < 0) {
        return std::nullopt;
    }
    // The part of the absolute path past the matched length is appended to the target. Example:
    // C:\a → C:\x turns C:\a\b\p.jpg into C:\x\b\p.jpg.
    const QString rest = pt::absolute(path).mid(best_length);
    return QDir::toNativeSeparators(pt::absolute(moves[best].second) + rest);
}

PhotoStore moved_store(const PhotoStore& store, const PathMoves& moves) {
    PhotoStore out;
    // The store's own spelling of each folder, so that keys stay as detection makes them.
    QHash<QString, QString> key_of;
    std::vector<std::pair<QString, PhotoEntry>> arrivals;
    // Folders are rebuilt in the store's order, each under its moved name, or its own name when
    // untouched.
    for (const QString& folder : store.folders()) {
        const QString new_folder = moved_path(folder, moves).value_or(folder);
        key_of.insert(pt::same_path_key(new_folder), new_folder);
        PhotoList& list = out.at(new_folder);
        // Entries are copied so their paths can be rewritten without touching the source store.
        for (PhotoEntry entry : store.list(folder)) {
            const std::optional<QString> to = moved_path(entry.path, moves);
            if (!to) {
                list << entry;
                continue;
            }
            const QString parent = pt::parent(pt::absolute(*to));
            // A photo whose new parent is its folder's new location stays in place, spelled with
            // that folder's path.
            if (pt::same_path_key(parent) == pt::same_path_key(new_folder)) {
                entry.path = pt::join(new_folder, pt::file_name(*to));
                list << entry;
            } else {
                entry.path = *to;
                arrivals.emplace_back(parent, entry);
            }
        }
    }
    // Arrivals go to the end of their folder's list. A folder already in the store is reused by
    // key; otherwise the native-separator parent becomes a new folder, and later arrivals to it
    // reuse that spelling.
    for (auto& [parent, entry] : arrivals) {
        const QString folder =
            key_of.value(pt::same_path_key(parent), QDir::toNativeSeparators(parent));
        key_of.insert(pt::same_path_key(folder), folder);
        entry.path = pt::join(folder, pt::file_name(entry.path));
        out.at(folder) << entry;
    }
    return out;
}

}  // namespace photobook_tab
