#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <exiv2/exiv2.hpp>
#include <map>
#include <set>
#include <string>

// What a date write left in a photo, read back with exiv2, the library the program reads
// EXIF with. Unlike exiftool it runs in the Windows build too, so these checks hold under
// wine; on Linux the tests add exiftool's independent view.
namespace test_support {

inline Exiv2::ExifData exiv2_exif_of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // From memory: exiv2's narrow file names take the system code page on Windows.
    const QByteArray bytes = file.readAll();
    try {
        auto image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                                      static_cast<long>(bytes.size()));
        image->readMetadata();
        return image->exifData();
    } catch (const Exiv2::AnyError&) {
        return {};  // a damaged block reads as none: the checks on its tags then fail
    }
}

// Every tag as key → type and value, without the three date tags and without the offsets
// that point into the segment (they move whenever it is written anew; what they point at
// is compared through the tags and the thumbnail's bytes).
inline std::map<std::string, std::string> exiv2_other_tags(const QString& path) {
    static const std::set<std::string> left_out{"Exif.Image.DateTime",
                                                "Exif.Photo.DateTimeOriginal",
                                                "Exif.Photo.DateTimeDigitized",
                                                "Exif.Image.ExifTag",
                                                "Exif.Image.GPSTag",
                                                "Exif.Photo.InteroperabilityTag",
                                                "Exif.Thumbnail.JPEGInterchangeFormat"};
    std::map<std::string, std::string> tags;
    for (const Exiv2::Exifdatum& d : exiv2_exif_of(path)) {
        if (left_out.count(d.key()) == 0) {
            tags[d.key()] = std::string(d.typeName() ? d.typeName() : "?") + " " + d.toString();
        }
    }
    return tags;
}

// The value of one tag as text; empty when the photo has no such tag.
inline std::string exiv2_value(const QString& path, const char* key) {
    const Exiv2::ExifData exif = exiv2_exif_of(path);
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? std::string() : it->toString();
}

// The raw bytes of one tag (a maker note travels as such).
inline QByteArray exiv2_raw(const QString& path, const char* key) {
    const Exiv2::ExifData exif = exiv2_exif_of(path);
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end()) {
        return {};
    }
    Exiv2::DataBuf buf(it->size());
    it->copy(buf.pData_, Exiv2::invalidByteOrder);
    return QByteArray(reinterpret_cast<const char*>(buf.pData_), static_cast<int>(buf.size_));
}

inline QByteArray exiv2_thumbnail(const QString& path) {
    const Exiv2::ExifData exif = exiv2_exif_of(path);
    const Exiv2::DataBuf buf = Exiv2::ExifThumbC(exif).copy();
    return QByteArray(reinterpret_cast<const char*>(buf.pData_), static_cast<int>(buf.size_));
}

}  // namespace test_support
