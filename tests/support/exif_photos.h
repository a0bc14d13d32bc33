#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Photos with real EXIF for the rename tab's tests, and the checks that a commit lost,
// duplicated or damaged no photo.
namespace test_support {

// The capture date every exif photo is made with.
inline constexpr const char* EXIF_PHOTO_DATE = "2020:01:02 03:04:05";

// A 320x240 JPEG whose EXIF holds DateTimeOriginal, CreateDate and ModifyDate
// (EXIF_PHOTO_DATE), GPS position, orientation 6, make, model, a description and a
// thumbnail (tests/renamer/fixtures/exif_photo.jpg). `tag` goes into a comment segment, so that
// every photo made with another tag has other bytes.
QByteArray exif_photo_bytes(const QString& tag);
void write_exif_photo(const QString& path, const QString& tag);

// The JPEG without its Exif APP1 segment: everything a date write must leave as it was.
QByteArray without_exif_segment(const QByteArray& jpeg);

// One hash per file below root (of its bytes without the Exif segment), sorted: equal
// lists mean the same photos, none lost and none doubled, wherever they now lie.
QStringList tree_image_hashes(const QString& root);
// Relative paths of the files below root whose names start with prefix.
QStringList files_named_like(const QString& root, const QString& prefix);

}  // namespace test_support
