#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A package unpacked into a folder, edited there as files and packed again.
namespace photobook_core {

// Whether an entry name stays inside the folder it is extracted to: not absolute, no drive
// letter, no ".." step, with "\" counted as a separator.
bool is_safe_entry_name(const QString& name);

// Extracts every entry of the archive into folder and returns the entry names in archive
// order. Throws Error for an unreadable archive, an entry name that would leave the folder
// and a file that cannot be written.
QStringList extract_package(const QString& zip_path, const QString& folder);

// Writes a new archive of every file under folder (Deflate, "/" separated names relative
// to folder, no folder entries). Names listed in order come first, in that order; the
// remaining files follow sorted by name.
void archive_folder(const QString& folder, const QString& zip_path, const QStringList& order);

// Puts source in place of target: target is deleted and source renamed; when that is not
// possible the content is copied over target and source deleted. Throws Error when target
// cannot be replaced either way; source then stays.
void replace_file(const QString& source, const QString& target);

// Whole-file reading and writing; Error with the file's name on failure.
QByteArray read_file(const QString& path);
void write_file(const QString& path, const QByteArray& data);

}  // namespace photobook_core
