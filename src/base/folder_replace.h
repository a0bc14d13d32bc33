#pragma once

#include <QString>

namespace base {

// Moves the folder from to the name to (same parent folder, or at least the same
// volume) in one step of the file system: rename on POSIX, MoveFileExW on Windows. 0 on
// success, else the system's error code. An existing to is never replaced.
int rename_folder(const QString& from, const QString& to);

// Puts the folder written in the place of target, a folder beside it. An existing target
// is first moved aside under a new name in the same folder; when written then cannot take
// its place, the old folder goes back, so that the user keeps it whatever fails. The old
// folder is removed at the end. Throws Error with the user's message. Returns the path of
// an old folder that could not be removed (a file in it held open), else empty.
QString replace_folder(const QString& written, const QString& target);

}  // namespace base
