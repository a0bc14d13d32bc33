#pragma once

#include <QString>

// Moving one photo file, the one file operation of a commit.
namespace renamer {

// Moves the file at from to the free path to; never replaces what is at to. Within one
// volume this is one rename. Across volumes the bytes are copied, read back and compared,
// the modification time (on Windows also the creation time) is carried over, and only
// then is the source removed; a failure at any point leaves the source as it was and
// removes the partial copy. Throws base::Error with the reason in Japanese.
void move_file(const QString& from, const QString& to);

// For tests: true makes every move take the path across volumes.
void set_always_copy(bool on);

// A Japanese sentence for a system error code (errno, or GetLastError on Windows) followed
// by the system's own text, which may come only in English.
QString file_error_text(int code);

}  // namespace renamer
