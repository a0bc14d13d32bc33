#pragma once

#include <QString>

namespace project_store {

// The operating system's own description of an error code (errno on POSIX systems, a
// GetLastError code on Windows), in the user's language where the system has one.
QString system_error_text(int code);

}  // namespace project_store
