#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Camera-like test photos for the benchmarks.
namespace bench {

inline constexpr int PHOTO_WIDTH = 4000;
inline constexpr int PHOTO_HEIGHT = 3000;

// The capture date written into photo index.
QDateTime capture_date_of(int index);

// A smooth scene with sensor-like noise drawn for each channel on its own, so that the
// JPEG has the size of a real one (about 5 MB at 4000 x 3000), with the EXIF a camera
// writes: make and model, capture dates in the primary and the Exif directory, and a
// 160 x 120 thumbnail; on_side stores it with EXIF orientation 6. Needs VIPS_INIT.
void make_camera_photo(const QString& path, int index, bool on_side);

// count such photos (every fourth on its side), sharing 64 pictures, each file with its
// own EXIF date and orientation; kept in a folder of the system's temporary folder that
// outlives the run, so that a second run reuses them. The missing ones are made on every
// core first, with a line on stdout. Needs VIPS_INIT.
QStringList cached_camera_photos(int count);

// count photos under root for a benchmark: distinct ones from the cache, spread over
// `folders` sub-folders of root named 01_写真, 02_写真, ..., each photo named
// 写真_00001.jpg onwards. Beyond `distinct` photos the cached ones are hard-linked again
// under further names (copied where links cannot be made), so that tens of thousands
// of photos need the disk of a thousand. Returns the paths in folder and name order.
QStringList place_camera_photos(const QString& root, int count, int folders, int distinct);

}  // namespace bench
