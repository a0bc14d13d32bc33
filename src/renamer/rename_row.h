#pragma once

#include <QString>
#include <optional>

#include "renamer/local_datetime.h"

namespace renamer {

// One row of the folder shown, as the session holds it: a photo with its pending changes, a
// sub-folder or the go-up row. The views draw these; they keep no copy.
struct RenameRow {
    QString kind;  // KIND_FILE, KIND_DIR or KIND_UP
    // The photo where it lies now (also for a photo coming in from another folder), the
    // sub-folder, or for the go-up row the parent folder.
    QString path;
    // Photo: the proposed name without extension; folder: its name; go-up row: "..".
    QString stem;
    bool deleted = false;
    bool marked = false;
    std::optional<LocalDateTime> dt;
    bool ftime = false;
    QString move;   // empty: no move
    int count = 0;  // folder rows: photos directly inside
    // Marked for deletion, or going to a folder other than the one shown.
    bool hidden = false;

    bool is_file() const;
    bool is_dir() const;
    bool is_up() const;
    QString on_disk_name() const;
    QString on_disk_stem() const;
    // From the last dot of the on-disk name, as on disk; empty for folder rows.
    QString extension() const;
    QString proposed_name() const;
    // A photo whose proposed stem differs from its on-disk stem (case-sensitive).
    bool is_renamed() const;
    bool is_pending() const;
    // A photo that is not hidden: the rows every batch operation and count work on.
    bool is_active() const { return is_file() && !hidden; }
    // Amber in the list: renamed, re-dated, time sync or a move.
    bool shows_pending() const;
};

// The row's text in the list; shown_folder decides whether a move target is "here".
QString display_name(const RenameRow& row, const QString& shown_folder);

}  // namespace renamer
