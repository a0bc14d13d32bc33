/*
 * Reads one folder into a FolderListing. If the read fails, only folder and error are set and ok
 * stays false. Otherwise the names are naturally sorted, photos with TEMP_PREFIX are split off
 * into temporaries, and each sub-folder gets count_photos of its joined path.
 */
#include "renamer/folder_listing.h"

#include "base/path_text.h"
#include "renamer/commit_names.h"
#include "renamer/name_sanitize.h"

namespace renamer {

FolderListing read_listing(const QString& folder) {
    FolderListing out;
    out.folder = folder;
    FolderEntries entries;
    if (!read_folder(folder, entries, out.error)) {
        return out;
    }
    out.ok = true;
    natural_sort(entries.dirs);
    natural_sort(entries.photos);
    out.dirs = entries.dirs;
    for (const QString& name : entries.photos) {
        (name.startsWith(QLatin1String(TEMP_PREFIX)) ? out.temporaries : out.photos).append(name);
    }
    // counts is filled in the order of dirs, so counts[i] belongs to dirs[i].
    out.counts.reserve(static_cast<size_t>(out.dirs.size()));
    for (const QString& name : out.dirs) {
        out.counts.push_back(count_photos(base::path_text::join(folder, name)));
    }
    return out;
}

}  // namespace renamer
