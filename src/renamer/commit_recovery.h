#pragma once

#include <QString>
#include <vector>

#include "renamer/commit_run.h"

// A commit cut short (the program killed, the power gone) left its journal in the top
// folder; these finish it or put every photo back under its own name, place and dates.
// Every step is checked against the disk (the photo is found by its identity wherever it
// has got to), so a recovery that is itself cut short can be run again, in either
// direction, any number of times.
namespace renamer {

struct RecoveryOutcome {
    int photos = 0;  // photos the journal names
    std::vector<PhotoFailure> failures;
    // Put back: photos that keep the date the commit wrote, with the reason.
    std::vector<PhotoFailure> kept_dates;
    // A step failed that may succeed later: the journal stays for the next opening.
    bool journal_kept = false;

    bool complete() const { return failures.empty() && kept_dates.empty(); }
};

// The journal of root, refused (base::Error) when one of its places leads outside the
// tree or names a file that is no photo. Changes nothing.
CommitPlan read_checked_journal(const QString& root);

// finish: every photo to its target and the date work done; otherwise every photo back
// where it was before the commit, with its dates and modification time. Throws
// base::Error, having changed nothing, when the journal cannot be read or is refused.
// hook (for tests) is called before each step.
RecoveryOutcome recover_commit(const QString& root, bool finish, const StepHook& hook = {});

}  // namespace renamer
