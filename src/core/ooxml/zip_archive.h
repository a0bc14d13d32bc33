#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace ooxml {

struct ZipEntry {
    QString name;  // path inside the archive, "/" separated
    QByteArray data;
};

// Every file entry of the archive in archive order (folder entries are left out).
// Throws Error when the file is missing or not a ZIP archive.
std::vector<ZipEntry> read_zip(const QString& path);

// Writes a new archive at path, every entry compressed with Deflate and stamped with a
// fixed time so that equal input gives equal bytes. Throws Error on failure; a partly
// written file is removed.
void write_zip(const QString& path, const std::vector<ZipEntry>& entries);

}  // namespace ooxml
