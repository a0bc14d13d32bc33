#pragma once

#include <QString>
#include <vector>

#include "renamer/commit_run.h"
#include "renamer/pending_store.h"

// The commit's question before, and the pending store after.
namespace renamer {

// "{n} 件のリネーム、… を実行します。" with the folder count when several, and the question.
QString commit_question(const PendingStore& store, int ndirs);

// The entries still pending after a commit, in store order: a step carried out is no
// longer pending (a moved or renamed photo keeps only its date work, at its new place); a
// step not carried out stays pending as it was; date work that failed or was not reached
// stays pending. An entry whose photo is no longer where it says stays pending as well, its
// path added to vanished, so that nothing the user planned goes without a word; only when
// the commit put another photo in its place is it dropped, as it would then act on that
// photo. Reads the disk.
std::vector<PendingEntry> settled_entries(const std::vector<PendingEntry>& entries,
                                          const CommitOutcome& outcome,
                                          std::vector<QString>* vanished = nullptr);

}  // namespace renamer
