#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// Small photos for tests, made on the fly, and the independent readers that check what the
// engine writes (exiftool, vipsheader, ImageMagick's identify).
namespace test_support {

// A w x h picture, blue with a red top-left quarter, so turns and mirrors show; saved in
// the format of the path's extension (".jpg", ".jpeg", ".png").
void write_marked_photo(const QString& path, int w, int h);
// A PNG whose left half is fully transparent and right half opaque green.
void write_half_transparent_png(const QString& path, int w, int h);
// A file of the given bytes (for non-pictures under a photo's name).
void write_bytes(const QString& path, const QByteArray& bytes);

// Runs exiftool once over many files: each entry is a file and its tag arguments, written
// in place (-overwrite_original). Returns false when exiftool reported a failure.
bool exiftool_write(const std::vector<std::pair<QString, QStringList>>& edits);
// Values of the tags (-s3 output), one line per tag present.
QByteArray exiftool_read(const QString& path, const QStringList& tag_args);

// vipsheader's one-line summary without the file name: "800x600 uchar, 3 bands, srgb, ...".
QString vipsheader_summary(const QString& path);

}  // namespace test_support
