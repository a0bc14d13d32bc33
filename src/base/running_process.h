#pragma once

#include <QtGlobal>

// Telling the program's own leftovers from those of a run that still goes on: work files
// and folders carry the id of the process that made them.
namespace base {

qint64 own_process_id();

// The process with this id still runs (or exists and may not be asked: taken as running).
bool process_runs(qint64 pid);

}  // namespace base
