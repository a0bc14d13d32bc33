#pragma once

#include <QString>

namespace base {

// The operating system's own description of an error code (errno on POSIX systems, a
// GetLastError code on Windows), in the user's language where the system has one.
QString system_error_text(int code);

// What a user reads for a failed file operation: for the common causes (a full disk, a
// read-only place, a refused permission, a name too long, a missing file or folder, a
// failing device, a file in use) a Japanese sentence with the system's own text after it
// in full-width parentheses, e.g. "ディスクの空き容量が足りません（No space left on
// device）"; for any other code the system's text alone.
QString system_error_message(int code);

// The same for a failure known only by the system's text (a library that hands back
// strerror's words but not the code): the Japanese sentence when the text is one of the
// common causes' on this system, else the text unchanged.
QString system_error_message(const QString& system_text);

// The code of "no space left on the device" on this system, for the fault hooks of tests
// and for callers that must tell a full disk from other failures.
int disk_full_code();

}  // namespace base
