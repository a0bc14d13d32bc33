#pragma once

#include <QByteArray>
#include <QString>

#include "renamer/local_datetime.h"

namespace renamer {

// The EXIF date-time text of dt: "YYYY:MM:DD HH:MM:SS", fractions of a second dropped.
QString exif_datetime_text(const LocalDateTime& dt);

// The JPEG bytes with DateTime (IFD0), DateTimeOriginal and DateTimeDigitized (Exif IFD)
// set to dt. Every other tag, the GPS directory, the thumbnail directory with its
// thumbnail and the maker note are kept; every byte outside the Exif segment stays as it
// was, so the image is never decoded. An Exif block that cannot be written back is
// replaced by one holding only the three tags. Throws base::Error when the
// bytes are not a JPEG.
QByteArray with_capture_datetime(const QByteArray& jpeg, const LocalDateTime& dt);

// Writes the three date-time tags into the photo at path. The new file is written beside
// the photo and takes its place in one rename once complete, so a crash or a full disk
// leaves the photo as it was. Throws base::Error with the reason.
void write_capture_datetime(const QString& path, const LocalDateTime& dt);

}  // namespace renamer
