#pragma once

#include <QString>
#include <QStringList>

// Cleaning what the user types as a name, and the folder facts the rename tab relies on.
namespace renamer {

// The longest file name the file systems take: 255 UTF-16 units on Windows, 255 bytes of
// UTF-8 elsewhere.
inline constexpr int MAX_NAME_UNITS = 255;
// name (with its extension) is within MAX_NAME_UNITS.
bool name_fits(const QString& name);

// A regular file itself: not a link, a named pipe or a device.
bool is_regular_file(const QString& path);

// Drops \ / : * ? " < > |, control characters (NUL, CR, LF, tab, …) and every white space (U+3000
// included), then the dots at both ends: "測点 No.1?" gives "測点No.1".
QString sanitize_filename(const QString& text);
// Drops \ / : * ? " < > | and control characters, then trims white space, dots, and white space
// again; blanks inside the name stay.
QString sanitize_dirname(const QString& text);

// Photos (regular files, not links to them, named *.jpg / *.jpeg in any case) directly inside
// folder; 0 when it cannot be read.
int count_photos(const QString& folder);

// path is root or lies below it, both resolved to real paths and compared as the file
// system compares names; false when either cannot be resolved.
bool is_within(const QString& path, const QString& root);

// The entries of a folder, links followed: names of sub-folders and of photo files.
struct FolderEntries {
    QStringList dirs;
    QStringList photos;
    // Number of entries of any kind (hidden and system files included).
    int total = 0;
};
// False with error set (the system's text) when the folder cannot be read.
bool read_folder(const QString& folder, FolderEntries& out, QString& error);

// Creates folder (with missing parents when parents); an existing folder is fine.
// False with the system's error text otherwise.
bool make_folder(const QString& folder, bool parents, QString& error);
// Removes an empty folder; false with the system's error text.
bool remove_empty_folder(const QString& folder, QString& error);

// Sorts names in place by their natural sort key.
void natural_sort(QStringList& names);

}  // namespace renamer
