#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace renamer {

// A photo read for the preview.
struct PreviewPicture {
    // Null when the file cannot be read.
    QImage image;
    // Read smaller than it is: a larger label needs it read again.
    bool reduced = false;
};

// Reads path for a label of the size shown (EXIF orientation applied), at no more than
// twice that size, which shows the same as scaling the full picture and costs a fraction of
// it. An invalid or empty size reads the full picture. Touches nothing but the file, so it
// runs on any thread.
PreviewPicture read_preview_picture(const QString& path, QSize shown);

}  // namespace renamer
