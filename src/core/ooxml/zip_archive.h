#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

namespace ooxml {

// A temporary file that holds large part contents (pictures) until the package is
// written, so that memory does not grow with them. Nothing of it stays on disk: on POSIX
// its name is removed as soon as it is open, elsewhere when it is destroyed.
class SpillFile {
  public:
    SpillFile();
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Appends the bytes and returns their offset. Throws base::Error when the file cannot grow.
    qint64 append(const QByteArray& data);
    // Reads len bytes at offset into out; false on failure.
    bool read(qint64 offset, char* out, qint64 len);

  private:
    QFile file_;
    QString path_;
    qint64 end_ = 0;
    std::mutex mutex_;
};

// Bytes kept in a SpillFile.
struct SpilledBytes {
    std::shared_ptr<SpillFile> file;
    qint64 offset = 0;
    qint64 size = 0;
    QByteArray load() const;
};

// A piece of an entry's content: bytes in memory, or bytes waiting in a spill file when
// spilled.file is set.
struct ContentPiece {
    QByteArray bytes;
    SpilledBytes spilled;
};

struct ZipEntry {
    QString name;  // path inside the archive, "/" separated
    QByteArray data;
    // When not empty, the entry's content is these pieces one after another instead of
    // data, read only while the archive is written.
    std::vector<ContentPiece> pieces = {};
};

// Every file entry of the archive in archive order (folder entries are left out).
// Throws base::Error when the file is missing or not a ZIP archive.
std::vector<ZipEntry> read_zip(const QString& path);

// Reads entries of an archive one at a time, for readers that need a few parts of a large
// package without holding all of its pictures in memory.
class ZipReader {
  public:
    // Throws Error when the file is missing or not a ZIP archive.
    explicit ZipReader(const QString& path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool has(const QString& name) const;
    // The entry's content. Throws Error when it is missing or damaged.
    QByteArray read(const QString& name);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Writes a new archive at path, every entry compressed with Deflate and stamped with a
// fixed time so that equal input gives equal bytes. Throws base::Error on failure; a partly
// written file is removed.
void write_zip(const QString& path, const std::vector<ZipEntry>& entries);

}  // namespace ooxml
