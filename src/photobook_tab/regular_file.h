#pragma once

#include <QString>

namespace photobook_tab {

// A photo is a regular file, also when reached through a link. Opening a named pipe or a
// device under a photo's name would block its reader for ever, so nothing else is opened.
bool is_regular_file(const QString& path);

}  // namespace photobook_tab
