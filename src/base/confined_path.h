#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Keeping the program's file work inside the folder tree the user chose. Whatever names a
// place (a journal read back from the tree, a project's pending list, a typed name) is
// checked on the path the file system resolves at the moment of acting, so that a link,
// a junction, ".." or another drive cannot lead a rename, a move or a write outside.
namespace base {

// path with its existing part resolved (links and junctions followed, "." and ".."
// gone) and the part that does not exist yet appended as written; empty when nothing of
// it can be resolved. A last component that is itself a link stays unresolved: renaming
// it moves the link, never what it points at.
QString resolved_path(const QString& path);

// The resolved path lies in the resolved root or is the root itself.
bool is_within(const QString& root, const QString& path);

// The place a photo is read from or written to: inside root on the resolved path, named
// with one of exts (lower-case, with their dots), and, when something is there, a regular
// file itself (no link, pipe, device or folder). Throws Error naming path otherwise.
void check_photo_place(const QString& root, const QString& path, const QStringList& exts);

// A folder the program uses or makes inside root: every component of it that exists
// resolves inside root and is a folder. Throws Error otherwise.
void check_folder_place(const QString& root, const QString& folder);

// Makes folder and its missing parents, each one checked with check_folder_place just
// before it is made, so that a link planted meanwhile is not followed out. Throws Error.
void make_folder_within(const QString& root, const QString& folder);

// What tells one file from another on a volume, without reading it: the size and the
// volume and file number (device and inode; volume serial and file index on Windows). A
// rename keeps it, a copy or a rewrite does not. The file itself is asked, never what a
// link points at.
struct FileIdentity {
    bool exists = false;
    qint64 size = -1;
    quint64 volume = 0;
    quint64 index = 0;

    bool same_file(const FileIdentity& other) const {
        return exists && other.exists && size == other.size && volume == other.volume &&
               index == other.index;
    }
};

// The identity of the regular file at path; exists is false for anything else.
FileIdentity file_identity(const QString& path);

}  // namespace base
