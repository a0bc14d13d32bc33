#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <functional>
#include <vector>

#include "renamer/commit_plan.h"
#include "renamer/pending_store.h"

// Running a commit off the user-interface thread: the plan is made, written to the
// journal, and carried out phase by phase; the outcome says what happened to each entry.
namespace renamer {

// Deletions, moves, renames and date work of entries (in store order), each decided on
// the disk as it is now. Name clashes get duplicate suffixes of style from start on.
CommitPlan make_plan(const std::vector<PendingEntry>& entries, const QString& root,
                     const QString& style, int start);

// A move into the folder the photo already lies in would only give it a suffix.
bool moves_elsewhere(const PendingEntry& entry);

struct CommitControl {
    // Set from another thread; honoured at the next safe point (before a deletion, a
    // move, the renames as a whole, a date write).
    std::atomic<bool> cancel{false};
    // Called on the working thread before each step: steps done, all steps, the photo.
    std::function<void(int, int, const QString&)> progress;
    // For tests: called on the working thread before each step; it may stop the run by
    // throwing or end the process.
    StepHook step_hook;
};

struct PhotoFailure {
    QString path;  // the photo (where it lies after the commit)
    QString reason;
};

struct CommitOutcome {
    int deleted = 0;
    int moved = 0;
    int renamed = 0;
    int dt_written = 0;
    int ftime_written = 0;
    // A file step failed: the commit stopped there and wrote no dates; renames already
    // under temporary names were put back under their own names.
    bool stopped = false;
    bool cancelled = false;
    // Photos left under a temporary name because putting them back failed as well; the
    // journal stays for the next opening of the tree.
    std::vector<QString> temporaries;
    std::vector<PhotoFailure> failures;
    // Per entry: where its photo lies now, whether its file step and its date work are done.
    std::vector<QString> path_now;
    std::vector<bool> file_done;
    std::vector<bool> dates_done;
    // (old path, new path) of every photo that changed place, in the order it happened.
    QList<QPair<QString, QString>> moved_photos;

    bool failed() const { return stopped || !failures.empty() || !temporaries.empty(); }
};

CommitOutcome run_commit(const std::vector<PendingEntry>& entries, const QString& root,
                         const QString& style, int start, CommitControl& control);

}  // namespace renamer
