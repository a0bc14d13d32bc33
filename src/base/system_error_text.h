#pragma once

#include <QString>

namespace base {

// The operating system's own description of an error code (errno on POSIX systems, a
// GetLastError code on Windows), in the user's language where the system has one.
QString system_error_text(int code);

}  // namespace base
