#pragma once

#include <QString>
#include <functional>

// Replacing a user's file without ever losing it: the new content is written into a work
// file beside the target and put in its place in one step of the file system.
namespace photobook_core {

// Writes target through write(work_path): write fills a new file at work_path, a name in
// target's folder that no user file has, which then replaces target in one step. On any
// failure target stays as it was and the work file is removed; SIGINT and SIGTERM remove
// it as well. Work files that an earlier run writing the same target left behind when it
// was killed are removed first. Throws Error with the user's message; a message naming
// the work file names target instead.
void write_replacing(const QString& target, const std::function<void(const QString&)>& write);

// Puts the file written (in target's folder) in place of target in one step: rename on
// POSIX, MoveFileExW replacing and writing through on Windows. Throws Error when target is
// a folder or cannot be replaced (open in another program); written then stays.
void replace_file(const QString& written, const QString& target);

// For tests: called between writing the work file and replacing the target; what it
// throws ends write_replacing as a failure there would. An empty function removes it.
void set_before_replace(std::function<void(const QString& work, const QString& target)> hook);

}  // namespace photobook_core
