#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <vector>

#include "renamer/local_datetime.h"
#include "renamer/pending_store.h"

// The file work of a commit, apart from the window: which entries need what, the file
// operations, the date writes, and putting the store back in line with the disk when a
// file operation failed half way.
namespace renamer {

// Entries of the store, each group in store order. The pointers stay valid while the
// store is not changed.
struct CommitGroups {
    std::vector<PendingEntry*> deletions;
    // Not deleted, with a move target (a new name travels with the move).
    std::vector<PendingEntry*> moves;
    // Neither deleted nor moved, stem differing from orig_stem (case-sensitive).
    std::vector<PendingEntry*> renames;
    // Not deleted, with a date-time or a file-time sync.
    std::vector<PendingEntry*> dated;
    int dt_count = 0;
    int ftime_count = 0;
};

CommitGroups group_pending(PendingStore& store);

// "{n} 件のリネーム、… を実行します。" with the folder count when several, and the question.
QString commit_question(const CommitGroups& groups, int ndirs);

struct FileStepsResult {
    int deleted = 0;
    int moved = 0;
    int renamed = 0;
    bool ok = true;
    // The system's error text of the failed step.
    QString error;
    // Entries whose file operation completed (their path is where the photo is now).
    QSet<const PendingEntry*> done;
    // Entries whose photo got a temporary name and not yet its target: entry → the path
    // it had before (the entry's path is the temporary one).
    std::vector<std::pair<PendingEntry*, QString>> at_temporary;
};

// Deletions into root/削除, moves, then renames through temporary names. Stops at the
// first failure; entries' paths follow their photos.
FileStepsResult run_file_steps(const CommitGroups& groups, const QString& root,
                               const QString& style, int start);

struct DateStepsResult {
    int dt_written = 0;
    int ftime_written = 0;
    int failed = 0;
};

// EXIF date writes, then file times, per photo; a failing photo is counted and skipped.
// capture reads a photo's capture date-time now (for a file-time sync alone).
DateStepsResult run_date_steps(const CommitGroups& groups,
                               const std::function<LocalDateTime(const QString&)>& capture);

// After a failed run_file_steps: completed deletions leave the store; completed moves and
// renames become plain photos at their new place, kept only for their date work; photos
// left under a temporary name keep their pending rename from there; entries whose photo
// is not on disk any more are dropped. Store order is kept.
void settle_after_failure(PendingStore& store, const FileStepsResult& result);

}  // namespace renamer
