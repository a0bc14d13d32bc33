#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "renamer/local_datetime.h"

// The disk reads of the rename tab, as plain functions a worker thread runs; their results
// are applied on the user-interface thread.
namespace renamer {

// One folder's sub-folders (with their photo counts) and photo names, each naturally sorted.
struct FolderListing {
    QString folder;
    bool ok = false;
    QString error;  // the system's text when the folder could not be read
    QStringList dirs;
    std::vector<int> counts;  // photos directly inside each of dirs
    QStringList photos;
    // Photos under a commit's temporary name (".__tmp_…"): left by a commit cut short, they
    // are never listed as ordinary photos.
    QStringList temporaries;
};

FolderListing read_listing(const QString& folder);

// Capture date-times of paths, read one by one; stops early (leaving the rest unread) when
// stop() says so. progress(done, total) runs before each read.
struct DateReadResult {
    std::vector<std::pair<QString, LocalDateTime>> read;
    bool stopped = false;
};

}  // namespace renamer
