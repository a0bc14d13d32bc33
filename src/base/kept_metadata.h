#pragma once

#include <QString>

// What a file replaced by a new one keeps of the old: who may read it, whose it is and the
// extended attributes the user or the system gave it. A replaced photo that was private
// stays private; a file the user made read-only is not replaced at all.
namespace base {

// True when the user made the file at path read-only: on Windows its read-only attribute;
// on POSIX systems no write permission for this process (for the superuser, whom the
// system lets write anything, no write permission for anyone). False when there is no
// file.
bool is_read_only(const QString& path);

// Narrows the new file at work to the permissions of the file at target, before anything
// is written into it, so that its content is never readable by more users than target's.
// Does nothing when there is no target (or on Windows, where the replacing keeps them).
void narrow_like(const QString& target, const QString& work);

// Gives the new file at work the permission bits, the owner and group (where the system
// allows it) and the extended attributes of the file at target. Does nothing when there is
// no target, and on Windows, where replacing the file keeps its attributes and security.
// What the system refuses (another user's ownership) is left as the new file has it.
void copy_metadata(const QString& target, const QString& work);

}  // namespace base
