#pragma once

#include <QString>

// Camera-size test photos for the benchmarks.
namespace bench {

inline constexpr int PHOTO_WIDTH = 4000;
inline constexpr int PHOTO_HEIGHT = 3000;

// A smooth scene with sensor-like noise, so that the JPEG has the size of a real one;
// on_side stores it with EXIF orientation 6. Needs VIPS_INIT.
void make_camera_photo(const QString& path, int index, bool on_side);

}  // namespace bench
