#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "base/confined_path.h"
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
    // The photo as it was when the journal was written: a recovery finds it by this on
    // the disk, whichever of from, temp and to it has reached.
    base::FileIdentity id;
};

// A date write and/or file-time sync on the photo at path (its path after the file steps).
struct DateStep {
    QString path;
    std::optional<LocalDateTime> dt;
    bool ftime = false;
    int entry = -1;
    // Before the commit: the three date-time tags (read_date_texts; empty when unknown)
    // and the modification time in milliseconds since the epoch (-1 when unknown), so
    // that putting the commit back can restore them.
    QStringList orig_texts;
    qint64 orig_mtime_ms = -1;
};

// The kinds of step, in the order a commit runs them; a recovery that puts a commit back
// restores dates first (PUT_BACK_DATES) and runs the file steps backwards.
enum Phase {
    DELETIONS = 0,
    MOVES = 1,
    TO_TEMPORARY = 2,
    FROM_TEMPORARY = 3,
    DATES = 4,
    PUT_BACK_DATES = 5
};

// Called before each step with its kind and index; tests stop a run there.
using StepHook = std::function<void(int phase, int index)>;

struct CommitPlan {
    QString root;
    QString delete_dir;  // root/削除, when there are deletions
    std::vector<PhotoStep> deletions;
    std::vector<PhotoStep> moves;
    std::vector<PhotoStep> renames;
    std::vector<DateStep> dates;
    // Every file step is done and every photo lies at its target: only date work may
    // remain (photos re-dated since have a new identity).
    bool files_done = false;
    // What the run that wrote the journal was doing: "commit", "finish" or "undo".
    QString state = QStringLiteral("commit");

    bool has_file_steps() const { return !deletions.empty() || !moves.empty() || !renames.empty(); }
    int step_count() const {
        return static_cast<int>(deletions.size() + moves.size() + 2 * renames.size() +
                                dates.size());
    }
};

// A journal is read back from the photo tree, so anyone may have written it: it is
// refused unless it stays within these bounds (far above what a commit of a large tree
// writes) before anything in it is believed.
inline constexpr qint64 JOURNAL_MAX_BYTES = 64LL * 1024 * 1024;
inline constexpr int JOURNAL_MAX_STEPS = 200000;
inline constexpr int JOURNAL_MAX_DEPTH = 4;

QString journal_path(const QString& root);
// Something lies under the journal's name in root (a file, or a link or pipe to refuse).
bool has_journal(const QString& root);

// The tree tops around folder that hold a journal: folder itself, the folders above it
// and the folders directly inside it, nearest first.
QStringList find_journal_roots(const QString& folder);

// Writes the plan to the journal, flushed to disk before it returns. Throws base::Error.
void write_journal(const CommitPlan& plan);
// The journal of root. Throws base::Error saying what is wrong when it is no journal
// this program wrote (too big, too deep, not JSON, bytes after it, a place outside the
// tree, a link or a pipe); reading it changes nothing.
CommitPlan read_journal(const QString& root);
// Renames the journal to a name no opening looks for and returns it; never deletes it.
// Throws base::Error.
QString set_journal_aside(const QString& root);
void remove_journal(const QString& root);

}  // namespace renamer
