#pragma once

#include <QString>
#include <QStringList>

namespace settings_store {

// The program folder: the folder of the executable.
QString program_dir();
// Lets tests put the program folder elsewhere; an empty text goes back to the real one.
void set_program_dir_override(const QString& dir);

// True when a new file can be created in `folder` and removed again. The probe file gets a
// fresh unique name, so no file of the user's is ever opened or removed by the probe.
bool is_writable(const QString& folder);

// The program folder when it is writable, else the per-user "Kanamiru" folder (created
// when missing; a failure to create it is ignored).
QString settings_folder();
QString settings_path();

// The settings file in the program folder when settings_path() lies elsewhere (the program
// folder is read-only) and that file is there: it is read, never written. Else empty.
QString read_only_settings_path(const QString& settings_path);

// The predecessor's settings file beside the executable, then in its per-user folder.
QStringList old_settings_paths();

}  // namespace settings_store
