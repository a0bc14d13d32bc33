#pragma once

#include <QString>

namespace base {

// The per-user base folder: APPDATA when that variable is set and not empty, else the
// user's home folder.
QString per_user_base_dir();

// The program's own per-user folder, "Kanamiru" in the per-user base folder: where the
// settings go when the program folder is not writable, and where the project dialogs
// start. Not created here.
QString per_user_dir();

}  // namespace base
