#pragma once

#include <QString>
#include <functional>

// Replacing a user's file without ever losing it: the new content is written into a work
// file beside the target and put in its place in one step of the file system.
namespace base {

// Writes target through write(work_path): write fills a new file at work_path, a name in
// target's folder that no user file has, which then replaces target in one step. On any
// failure target stays as it was and the work file is removed; SIGINT, SIGTERM and SIGHUP
// remove it as well. Work files that an earlier run writing the same target left behind
// when it was killed are removed first. A target that exists but is no regular file (a
// device, a pipe, a link to one) is refused, never replaced, and so is one the user made
// read-only (see is_read_only). The new file keeps target's permissions, owner where the
// system allows it, and extended attributes (on Windows its attributes and security
// descriptor). Throws Error with the user's message; a message naming the work file names
// target instead.
void write_replacing(const QString& target, const std::function<void(const QString&)>& write);

// Removes the work files that writers of target in processes no longer running left in
// its folder (killed before they could clean up). Work files of other targets, of running
// processes and every other file stay.
void remove_leftover_work_files(const QString& target);

// One more work file beside target, for a writer that needs a second file while it fills
// its work file (the PDF, drawn first and then given its pictures). Named like the work
// files, so that what a killed run leaves of it is removed with them by the next writer
// of target (remove_leftover_work_files). The caller removes it when done.
QString create_scratch_work_file(const QString& target);

// Writes data into the new file at path in chunks, each write and the close checked, and
// flushes it to the disk. Throws Error with the system's reason (a full disk, for one).
void write_new_file(const QString& path, const QByteArray& data);

// write_replacing filled by write_new_file: the one way to replace a file with bytes.
void write_file_replacing(const QString& target, const QByteArray& data);

// Asks the file system to put the file's content on the disk before anything that
// depends on it (fsync; FlushFileBuffers on Windows). Throws Error when it cannot.
void flush_to_disk(const QString& path);

// Puts the file written (in target's folder) in place of target in one step: rename on
// POSIX, ReplaceFileW (keeping the target's attributes and security) or MoveFileExW
// writing through on Windows. Throws Error when target is
// a folder or cannot be replaced (open in another program); written then stays.
void replace_file(const QString& written, const QString& target);

// For tests: called between writing the work file and replacing the target; what it
// throws ends write_replacing as a failure there would. An empty function removes it.
void set_before_replace(std::function<void(const QString& work, const QString& target)> hook);

// For tests: from now on the n-th chunk written by a checked writer (write_new_file, a
// workbook's ZIP writer; counting from 1) fails as
// on a full disk, after part of it reached the file; 0 turns the fault off.
void set_write_fault(int nth_write);

}  // namespace base
