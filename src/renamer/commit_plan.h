#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "renamer/local_datetime.h"

// Every file step of one commit, decided before the first file changes, and the journal
// that keeps them on disk so that a commit cut short can be finished or undone.
namespace renamer {

// The journal's file name in the top folder; a hidden file, left only by a commit that
// did not end.
inline constexpr const char* JOURNAL_NAME = ".kanamiru-commit-journal.json";

// One photo's way: from where it lies to its target, through temp for renames.
struct PhotoStep {
    QString from;
    QString temp;  // renames only
    QString to;
    int entry = -1;  // index of its pending entry in the commit's entry list
};

// A date write and/or file-time sync on the photo at path (its path after the file steps).
struct DateStep {
    QString path;
    std::optional<LocalDateTime> dt;
    bool ftime = false;
    int entry = -1;
};

// The phases in the order they run. A journal records how many are complete.
enum Phase { DELETIONS = 0, MOVES = 1, TO_TEMPORARY = 2, FROM_TEMPORARY = 3, DATES = 4 };
inline constexpr int PHASE_COUNT = 5;

struct CommitPlan {
    QString root;
    QString delete_dir;  // root/削除, when there are deletions
    std::vector<PhotoStep> deletions;
    std::vector<PhotoStep> moves;
    std::vector<PhotoStep> renames;
    std::vector<DateStep> dates;

    bool has_file_steps() const { return !deletions.empty() || !moves.empty() || !renames.empty(); }
    int step_count() const {
        return static_cast<int>(deletions.size() + moves.size() + 2 * renames.size() +
                                dates.size());
    }
};

QString journal_path(const QString& root);
bool has_journal(const QString& root);

// Writes the plan and the number of completed phases to the journal, flushed to disk
// before it returns. Throws base::Error.
void write_journal(const CommitPlan& plan, int phases_done);
// The journal of root; throws base::Error when it cannot be read.
CommitPlan read_journal(const QString& root, int* phases_done);
void remove_journal(const QString& root);

}  // namespace renamer
