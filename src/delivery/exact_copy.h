#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace delivery {

// What a copy may be told to do by its caller: stop, and (in tests) fail a write as a
// full disk would. Passed in, so that nothing global switches a fault on for others.
struct CopyControl {
    // Asked between chunks; true ends the copy with ExportCancelled.
    std::function<bool()> stop;
    // Asked before each chunk written to path: a system error code to fail it with (the
    // code of a full disk, for one), or 0 to write.
    std::function<int(const QString& path)> write_fault;
};

// Thrown when CopyControl::stop asked to stop.
struct ExportCancelled {};

// Copies source to the new file dest byte for byte, flushed to the disk, and gives dest
// the modification time of source to the system's full precision. Then reads dest back
// and compares its size and SHA-256 with what was read from source. Throws base::Error
// naming the file and the system's reason.
void copy_exact(const QString& source, const QString& dest, const CopyControl& control);

// Sets dest's modification (and access) time to source's, to the system's precision.
// Throws base::Error.
void copy_modification_time(const QString& source, const QString& dest);

// SHA-256 of a file's content; throws base::Error when it cannot be read.
QByteArray file_sha256(const QString& path);

}  // namespace delivery
