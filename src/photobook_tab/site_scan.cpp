/*
 * Brings a project's folder rows and photo lists in line with what is on disk. scan_site reads the
 * disk: it detects the photo folders under root, queues them with the extra folders once each by
 * same_path_key, and lists the photos of each folder it examines. merge_scan works only from that
 * SiteScan and the stored rows and photos. It orders the rows (stored rows first, new detected
 * folders after) and rebuilds each row's photo list with synced against the scan's listing.
 */
#include "photobook_tab/site_scan.h"

#include <QFileInfo>
#include <QSet>

#include "base/file_kind.h"
#include "base/path_text.h"
#include "core/photos.h"

namespace photobook_tab {

namespace pt = base::path_text;

namespace {

// Names from list_photos are put in sort_photos order, which is also given the folder's own name,
// then joined to full paths; anything base::is_regular_file rejects is left out.
QStringList photos_in(const QString& folder) {
    QStringList paths;
    for (const QString& name :
         photobook_core::sort_photos(photobook_core::list_photos(folder), pt::file_name(folder))) {
        const QString path = pt::join(folder, name);
        if (base::is_regular_file(path)) {
            paths << path;
        }
    }
    return paths;
}

// The stored list brought in line with the folder's photos on disk.
PhotoList synced(const PhotoList& stored, const QStringList& listed) {
    PhotoList fresh;
    fresh.reserve(listed.size());
    // With nothing stored, each listed photo becomes a new entry built from its path alone, in
    // listed order.
    if (stored.isEmpty()) {
        for (const QString& path : listed) {
            fresh << PhotoEntry{path, true, std::nullopt};
        }
        return fresh;
    }
    const QSet<QString> on_disk(listed.begin(), listed.end());
    QSet<QString> kept;
    // Stored order wins, and an entry whose photo is gone, or a repeat of an earlier path, is
    // dropped; new photos follow in listed order, so stored [b, a, x] with listed [a, b, c] gives
    // [b, a, c].
    for (const PhotoEntry& entry : stored) {
        if (on_disk.contains(entry.path) && !kept.contains(entry.path)) {
            fresh << entry;
            kept.insert(entry.path);
        }
    }
    for (const QString& path : listed) {
        if (!kept.contains(path)) {
            fresh << PhotoEntry{path, true, std::nullopt};
        }
    }
    return fresh;
}

}  // namespace

RowState default_row(const QString& folder, int kind) {
    RowState row;
    row.folder = folder;
    row.kind = kind;
    row.minor = pt::file_name(folder);
    return row;
}

SiteScan scan_site(const QString& root, const QStringList& extra_folders,
                   const std::function<bool()>& stop, const std::function<void(int, int)>& report) {
    SiteScan scan;
    scan.root = root;
    if (stop()) {
        return scan;
    }
    scan.detected = photobook_core::detect_photo_folders(root);
    QStringList todo;
    QSet<QString> queued;
    // Detected folders come first, so when keys clash the detected spelling is the one queued; a
    // folder with an empty key is never queued.
    for (const QString& folder : scan.detected + extra_folders) {
        const QString key = pt::same_path_key(folder);
        if (!key.isEmpty() && !queued.contains(key)) {
            queued.insert(key);
            todo << folder;
        }
    }
    for (int i = 0; i < todo.size(); ++i) {
        if (stop()) {
            return scan;
        }
        const QString& folder = todo[i];
        // Positions below the detected count are listed without a directory check; a later, extra
        // folder is listed only when it is a directory, so listed holds no entry for one that has
        // vanished.
        if (i < scan.detected.size() || QFileInfo(folder).isDir()) {
            scan.listed.insert(pt::same_path_key(folder), photos_in(folder));
        }
        // Called for skipped folders too, so done reaches total when no stop comes.
        if (report) {
            report(i + 1, int(todo.size()));
        }
    }
    return scan;
}

MergedSite merge_scan(const SiteScan& scan, const std::vector<RowState>& rows,
                      const PhotoStore& photos, RowRule rule, int default_kind) {
    MergedSite out;
    QHash<QString, QString> detected;
    for (const QString& folder : scan.detected) {
        detected.insert(pt::same_path_key(folder), folder);
    }
    QSet<QString> placed;
    // Rows keep their stored order and settings; a second row for the same key is dropped.
    for (RowState row : rows) {
        const QString key = pt::same_path_key(row.folder);
        if (placed.contains(key)) {
            continue;
        }
        if (detected.contains(key)) {
            // Spelled as the scan found it, unless the project named it otherwise.
            if (rule == RowRule::Detected) {
                row.folder = detected.value(key);
            }
        } else if (rule != RowRule::Restored || !scan.listed.contains(key)) {
            continue;
        }
        placed.insert(key);
        out.rows.push_back(row);
    }
    // Detected folders without a row get default rows after all kept rows, in detection order.
    for (const QString& folder : scan.detected) {
        const QString key = pt::same_path_key(folder);
        if (!placed.contains(key)) {
            placed.insert(key);
            out.rows.push_back(default_row(folder, default_kind));
        }
    }

    out.photos = photos;
    QSet<QString> synced_folders;
    for (const RowState& row : out.rows) {
        out.photos.set(row.folder, synced(photos.list(row.folder),
                                          scan.listed.value(pt::same_path_key(row.folder))));
        synced_folders.insert(row.folder);
    }
    if (rule == RowRule::Restored) {
        // Lists of a project without a row of their own keep only photos still there.
        for (const QString& folder : photos.folders()) {
            if (synced_folders.contains(folder)) {
                continue;
            }
            const QStringList listed = scan.listed.value(pt::same_path_key(folder));
            const QSet<QString> on_disk(listed.begin(), listed.end());
            PhotoList kept;
            for (const PhotoEntry& e : photos.list(folder)) {
                if (on_disk.contains(e.path)) {
                    kept << e;
                }
            }
            out.photos.set(folder, kept);
        }
    }
    return out;
}

}  // namespace photobook_tab
