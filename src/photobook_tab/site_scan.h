#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

#include "photobook_tab/photo_store.h"
#include "photobook_tab/row_state.h"

namespace photobook_tab {

// What a worker thread found on disk for a load: plain data, applied on the GUI thread.
struct SiteScan {
    QString root;
    // The photo folders under root, in their natural order.
    QStringList detected;
    // Each examined folder that exists (detected or asked for), keyed by same_path_key:
    // its photos that are regular files, as full paths in the standard photo order.
    QHash<QString, QStringList> listed;
};

// Reads the parent folder and the extra folders (rows of a project, folders of its photo
// lists). stop is asked between folders; report gets (done, total) after each one.
SiteScan scan_site(const QString& root, const QStringList& extra_folders,
                   const std::function<bool()>& stop,
                   const std::function<void(int, int)>& report = {});

// How the scan's rows are decided.
enum class RowRule {
    // Rows of the folders found under the parent folder; earlier rows keep their place and
    // settings, new folders get default rows after them.
    Detected,
    // As Detected, and a row of a project whose folder still exists stays even when it is
    // not one of the found folders.
    Restored,
};

struct MergedSite {
    std::vector<RowState> rows;
    PhotoStore photos;
};

// The rows and photo lists after a scan: each folder's stored order, exclusions and
// captions kept for the photos still there, new photos appended in the standard order,
// vanished ones dropped. A folder without a stored list gets all its photos in order.
MergedSite merge_scan(const SiteScan& scan, const std::vector<RowState>& rows,
                      const PhotoStore& photos, RowRule rule, int default_kind);

// A fresh row for a folder.
RowState default_row(const QString& folder, int kind);

}  // namespace photobook_tab
