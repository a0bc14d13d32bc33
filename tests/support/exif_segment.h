#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// Exif blocks written byte by byte from the TIFF layout, for fixtures with given tags that
// need neither exiftool (which the Windows build cannot start) nor exiv2 (the library under
// test).
namespace test_support {

struct ExifEntry {
    enum Directory { ifd0, exif_ifd };
    Directory directory;
    quint16 tag;
    quint16 type;  // 2 ASCII, 3 SHORT
    quint32 count;
    QByteArray data;  // little-endian, count values

    // An ASCII tag holding text exactly as given, with its closing NUL.
    static ExifEntry ascii(Directory directory, quint16 tag, const char* text);
    static ExifEntry short_value(Directory directory, quint16 tag, quint16 value);
};

inline constexpr quint16 TAG_ORIENTATION = 0x0112;
inline constexpr quint16 TAG_DATE_TIME = 0x0132;            // IFD0 "ModifyDate"
inline constexpr quint16 TAG_DATE_TIME_ORIGINAL = 0x9003;   // in the Exif IFD, or IFD0
inline constexpr quint16 TAG_DATE_TIME_DIGITIZED = 0x9004;  // "CreateDate"

// The TIFF block (little-endian) holding the entries, IFD0 first, the Exif IFD after it.
QByteArray exif_tiff(std::vector<ExifEntry> entries);
// The JPEG with an Exif APP1 segment of those entries right after its start marker.
QByteArray jpeg_with_exif(const QByteArray& jpeg, const std::vector<ExifEntry>& entries);
// The PNG with an eXIf chunk of those entries right after its header chunk.
QByteArray png_with_exif(const QByteArray& png, const std::vector<ExifEntry>& entries);

}  // namespace test_support
