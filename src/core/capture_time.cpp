#include "core/capture_time.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <exiv2/exiv2.hpp>
#include <map>
#include <mutex>

#include "base/error.h"
#include "core/photo_header.h"

namespace photobook_core {

namespace {

constexpr uint16_t TAG_DATETIME_ORIGINAL = 36867;
constexpr uint16_t TAG_DATETIME_DIGITIZED = 36868;
constexpr uint16_t TAG_DATETIME = 306;
// Foreign files are read whole for exiv2; beyond this they are not photos worth a date.
constexpr qint64 MAX_FOREIGN_METADATA_READ = 128 * 1024 * 1024;

void init_exiv2_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Damaged photos are normal input here; exiv2 would print warnings for each.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // The XMP toolkit must be initialised before several threads read photos.
        Exiv2::XmpParser::initialize();
    });
}

// Text of the ASCII value up to its terminating NUL, trimmed.
QString datum_text(const Exiv2::Exifdatum& datum) {
    std::string raw = datum.toString();
    const auto nul = raw.find('\0');
    if (nul != std::string::npos) {
        raw.resize(nul);
    }
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())).trimmed();
}

// The wanted tags of IFD0 with those of the Exif directory laid over them.
std::map<uint16_t, QString> merged_date_tags(const Exiv2::ExifData& exif) {
    std::map<uint16_t, QString> ifd0;
    std::map<uint16_t, QString> sub;
    for (const Exiv2::Exifdatum& datum : exif) {
        const uint16_t tag = datum.tag();
        if (tag != TAG_DATETIME_ORIGINAL && tag != TAG_DATETIME_DIGITIZED && tag != TAG_DATETIME) {
            continue;
        }
        // exiv2 names IFD0 "Image" and the Exif directory "Photo".
        const std::string group = datum.groupName();
        if (group == "Image") {
            ifd0.emplace(tag, datum_text(datum));
        } else if (group == "Photo") {
            sub.emplace(tag, datum_text(datum));
        }
    }
    for (auto& [tag, value] : sub) {
        ifd0[tag] = value;
    }
    return ifd0;
}

}  // namespace

std::optional<QDateTime> exif_capture_datetime(const QString& path) {
    return exif_capture_datetime(path, read_photo_header(path));
}

std::optional<QDateTime> exif_capture_datetime(const QString& path, const PhotoHeader& header) {
    if (header.exif_datetime || header.format == PhotoHeader::Format::jpeg || !header.opened) {
        return header.exif_datetime;
    }
    if (header.format == PhotoHeader::Format::png && header.has_exif) {
        return std::nullopt;
    }
    // A PNG may keep its EXIF in a text chunk, and a file named like a photo may hold
    // another format: exiv2 reads those, from the file's bytes read in memory.
    init_exiv2_once();
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() <= 0 ||
            file.size() > MAX_FOREIGN_METADATA_READ) {
            return std::nullopt;
        }
        const QByteArray data = file.readAll();
        if (data.size() != file.size()) {
            return std::nullopt;
        }
        const auto image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte*>(data.constData()), static_cast<long>(data.size()));
        if (image.get() == nullptr) {
            return std::nullopt;
        }
        image->readMetadata();
        const std::map<uint16_t, QString> tags = merged_date_tags(image->exifData());
        for (uint16_t tag : {TAG_DATETIME_ORIGINAL, TAG_DATETIME_DIGITIZED, TAG_DATETIME}) {
            const auto it = tags.find(tag);
            if (it == tags.end() || it->second.isEmpty()) {
                continue;
            }
            if (auto dt = parse_exif_datetime(it->second)) {
                return dt;
            }
        }
    } catch (...) {
        // A damaged or foreign file simply has no capture date.
    }
    return std::nullopt;
}

QDateTime capture_datetime(const QString& path) {
    return capture_datetime(path, read_photo_header(path));
}

QDateTime capture_datetime(const QString& path, const PhotoHeader& header) {
    if (auto dt = exif_capture_datetime(path, header)) {
        return *dt;
    }
    // The header's time is that of the file it read; only a file that could not be opened
    // (a folder under a photo's name, say) is asked again by name.
    QDateTime modified = header.modified;
    if (!header.opened) {
        const QFileInfo info(path);
        modified = info.exists() ? info.lastModified() : QDateTime();
    }
    if (!modified.isValid()) {
        throw base::Error(QString::fromUtf8("撮影日時を読めません: %1").arg(path));
    }
    // Capture times are kept to the second, like the EXIF values they stand in for.
    const QDateTime local = modified.toLocalTime();
    return QDateTime(local.date(),
                     QTime(local.time().hour(), local.time().minute(), local.time().second()),
                     Qt::LocalTime);
}

}  // namespace photobook_core
