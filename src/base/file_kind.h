#pragma once

#include <QString>

namespace base {

// True when path names a regular file, directly or through links. A named pipe, a device,
// a socket, a folder, a dangling link or a link to any of them is not one: opening a pipe
// or a device to read a photo or a settings file can block for ever or never end, so
// nothing the program opens by itself is opened unless this holds.
bool is_regular_file(const QString& path);

}  // namespace base
