#include "renamer/exif_date_texts.h"

#include <QFile>
#include <exiv2/exiv2.hpp>

#include "base/file_kind.h"

namespace renamer {

// Reads the whole file into memory and lets exiv2 parse the bytes. Any failure along the way gives
// nullopt.
std::optional<QStringList> read_date_texts(const QString& path) {
    // A path that is not a regular file gives nothing before any open is tried.
    if (!base::is_regular_file(path)) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // A read error after a successful open also gives nothing, so partial bytes are never parsed.
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                                               static_cast<size_t>(bytes.size()));
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        QStringList texts;
        for (const char* key : {"Exif.Image.DateTime", "Exif.Photo.DateTimeOriginal",
                                "Exif.Photo.DateTimeDigitized"}) {
            const auto it = exif.findKey(Exiv2::ExifKey(key));
            // A missing tag adds an empty text, so the list always holds three entries in fixed
            // positions.
            texts.append(it == exif.end() ? QString() : QString::fromStdString(it->toString()));
        }
        return texts;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace renamer
