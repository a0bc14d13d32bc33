#pragma once

#include <QString>
#include <vector>

#include "renamer/commit_run.h"

// A commit cut short (the program killed, the power gone) left its journal in the top
// folder; these finish it or put every photo back under its own name.
namespace renamer {

struct RecoveryOutcome {
    int photos = 0;  // photos the journal names
    std::vector<PhotoFailure> failures;
    bool journal_kept = false;  // a step failed and can be tried again
};

// finish: every photo to its target and the date work done again; otherwise every photo
// back where it was before the commit (date writes already made stay). Either way no
// photo is left under a temporary name unless a rename fails. Throws base::Error when the
// journal cannot be read.
RecoveryOutcome recover_commit(const QString& root, bool finish);

}  // namespace renamer
