#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/blackboard.h"
#include "core/blackboard_xmp.h"

namespace photobook_core {

// What the engine and the photo lists need to know of a photo without decoding it: its
// size, EXIF orientation and capture date, whether its picture data ends early, the
// file's modification time and the fields of an electronic blackboard in its XMP. All of it comes
// from one open of the file, reading only the segments in front of the picture data and a few
// kilobytes at its end, with ordinary reads: a mapped file on a USB stick pulled out mid-read would
// kill the program with a bus error that no exception handler sees.
struct PhotoHeader {
    enum class Format { none, jpeg, png };

    bool opened = false;  // a regular file that could be opened
    QDateTime modified;   // local time; invalid when the file could not be opened
    // The signature found; none for a file that is neither JPEG nor PNG inside.
    Format format = Format::none;
    int width = 0;  // as stored, 0 when the header could not be read
    int height = 0;
    int orientation = 1;                     // EXIF orientation of the primary directory, 1 to 8
    bool has_exif = false;                   // an EXIF block was found where the format keeps it
    std::optional<QDateTime> exif_datetime;  // as exif_capture_datetime defines it
    bool truncated = false;                  // the file ends before the picture data does
    // The fields of an electronic blackboard kept in the photo's XMP; none for a photo
    // without them, or whose XMP cannot be parsed. The XMP is parsed only when it names
    // the blackboard's schema, so other photos cost no more than before.
    std::optional<BlackboardData> blackboard;
    // Why blackboard data was left out or cut (Japanese sentences); also in the log.
    QStringList blackboard_warnings;

    // The size could be read from a JPEG or PNG header.
    bool readable() const { return width > 0 && height > 0; }
    // The orientation exchanges width and height (5 to 8).
    bool transposed() const { return orientation >= 5 && orientation <= 8; }
};

// Never throws: whatever could not be read stays at its default.
PhotoHeader read_photo_header(const QString& path);

// The XMP of a photo that names the blackboard's schema, as found by the header read.
struct BlackboardPackets {
    QByteArray main;
    QByteArray extension;
    bool empty() const { return main.isEmpty() && extension.isEmpty(); }
};
// The same read with the blackboard left for later: parsing XMP costs far more than the
// rest of the read, so a folder's list shows its photos first and their blackboards
// after. The header's blackboard stays unset; the packets to parse go to deferred (empty
// for a photo without a blackboard).
PhotoHeader read_photo_header(const QString& path, BlackboardPackets& deferred);
// Parses what a deferred read left: the fields and the warnings (also logged under path).
BlackboardRead read_blackboard(const QString& path, const BlackboardPackets& packets);

// The capture date of an EXIF block (a TIFF structure, as in a JPEG's APP1 segment after
// "Exif\0\0" or a PNG's eXIf chunk), and its orientation; exposed for tests.
struct ExifFacts {
    int orientation = 1;
    std::optional<QDateTime> datetime;
};
ExifFacts parse_exif_block(const QByteArray& tiff);

// An EXIF date-time text ("2026:07:24 11:25:00", or with dashes) as a local date-time;
// nothing unless the whole text forms a valid date and time.
std::optional<QDateTime> parse_exif_datetime(const QString& text);

}  // namespace photobook_core
