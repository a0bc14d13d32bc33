/*
 * Produces distinct JPEGs from one stored EXIF photo by inserting a COM segment holding a tag, and
 * checks trees of photos by hashing each file with its Exif APP1 segment removed. Rewriting dates
 * inside Exif therefore leaves a file's hash unchanged, while any lost, doubled or otherwise
 * altered photo changes the sorted hash list.
 */
#include "support/exif_photos.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <stdexcept>

#include "support/paths.h"
#include "support/photo_fixtures.h"

namespace test_support {

namespace {

// Throws, so a missing fixture fails the test instead of producing empty bytes.
QByteArray read_all(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll();
}

// Kept in the repository rather than made by exiftool when the tests run: the suite also
// runs as Windows executables, which cannot start it. Made once with exiftool from a
// 320x240 colour ramp; tests/renamer/fixtures/README says how.
QByteArray make_base() {
    return read_all(source_dir() + QStringLiteral("/tests/renamer/fixtures/exif_photo.jpg"));
}

}  // namespace

QByteArray exif_photo_bytes(const QString& tag) {
    // Read from disk on the first call only; each later call builds on the same base bytes.
    static const QByteArray base = make_base();
    // A comment segment right after SOI: outside the Exif segment, inside the image file.
    const QByteArray text = tag.toUtf8();
    // The length counts its own two bytes: the tag "a" gives 3, written as FF FE 00 03 followed by
    // 'a'.
    const int length = static_cast<int>(text.size()) + 2;
    QByteArray segment;
    segment.append(char(0xFF)).append(char(0xFE));
    segment.append(char((length >> 8) & 0xFF)).append(char(length & 0xFF));
    segment.append(text);
    // The new segment goes right after the SOI marker (the first two bytes).
    return base.left(2) + segment + base.mid(2);
}

void write_exif_photo(const QString& path, const QString& tag) {
    write_bytes(path, exif_photo_bytes(tag));
}

QByteArray without_exif_segment(const QByteArray& jpeg) {
    // Anything not starting with SOI is returned unchanged, so non-JPEG files in a tree are hashed
    // as they are.
    if (jpeg.size() < 4 || static_cast<unsigned char>(jpeg[0]) != 0xFF ||
        static_cast<unsigned char>(jpeg[1]) != 0xD8) {
        return jpeg;
    }
    QByteArray out = jpeg.left(2);
    qsizetype pos = 2;
    // The loop walks marker segments up to SOS (0xDA). Everything from SOS on, the image data, is
    // appended unchanged after the loop.
    while (pos + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[pos]) == 0xFF) {
        const unsigned char marker = static_cast<unsigned char>(jpeg[pos + 1]);
        if (marker == 0xDA) {
            break;
        }
        const int length = (static_cast<unsigned char>(jpeg[pos + 2]) << 8) |
                           static_cast<unsigned char>(jpeg[pos + 3]);
        // Only an APP1 with the "Exif\0\0" identifier is dropped; other APP1 segments, such as
        // XMP, are kept.
        const bool exif = marker == 0xE1 && jpeg.mid(pos + 4, 6) == QByteArray("Exif\0\0", 6);
        if (!exif) {
            out += jpeg.mid(pos, length + 2);
        }
        // The stored length includes its own two bytes but not the marker, so the next marker sits
        // at pos + 2 + length.
        pos += length + 2;
    }
    return out + jpeg.mid(pos);
}

// Sorting makes the list independent of folder layout and iteration order. Hidden and system files
// are included, so stray files count too.
QStringList tree_image_hashes(const QString& root) {
    QStringList hashes;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray bytes = without_exif_segment(read_all(it.next()));
        hashes.append(
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
    }
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

// Only the file name is matched against the prefix, not the folders above it; results follow
// iteration order and are not sorted.
QStringList files_named_like(const QString& root, const QString& prefix) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(prefix)) {
            found.append(base.relativeFilePath(path));
        }
    }
    return found;
}

}  // namespace test_support
