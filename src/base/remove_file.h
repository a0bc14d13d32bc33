#pragma once

#include <QString>

namespace base {

// Removes the file at path, when there is one (a link is removed, not what it points to).
// A folder is never removed. Throws Error with the user's message when something is there
// and cannot be removed: a folder, a file open in another program, a read-only place.
void remove_file(const QString& path);

}  // namespace base
