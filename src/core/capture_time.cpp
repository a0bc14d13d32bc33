#include "core/capture_time.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <array>
#include <exiv2/exiv2.hpp>
#include <map>
#include <mutex>

#include "base/error.h"

namespace photobook_core {

namespace {

constexpr uint16_t TAG_DATETIME_ORIGINAL = 36867;
constexpr uint16_t TAG_DATETIME_DIGITIZED = 36868;
constexpr uint16_t TAG_DATETIME = 306;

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

int digits_value(const QString& digits) {
    int v = 0;
    for (QChar c : digits) {
        v = v * 10 + c.digitValue();
    }
    return v;
}

std::optional<QDateTime> parse_exif_datetime(const QString& text) {
    // Shared by every thread, as dup_suffix_re() in photos.cpp explains.
    static const std::array<QRegularExpression, 2> patterns{
        QRegularExpression(
            QStringLiteral(R"(^(\d{4}):(\d{1,2}):(\d{1,2}) (\d{1,2}):(\d{1,2}):(\d{1,2})\z)"),
            QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(
            QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2}) (\d{1,2}):(\d{1,2}):(\d{1,2})\z)"),
            QRegularExpression::UseUnicodePropertiesOption),
    };
    for (const QRegularExpression& re : patterns) {
        const QRegularExpressionMatch m = re.match(text);
        if (!m.hasMatch()) {
            continue;
        }
        const QDate date(digits_value(m.captured(1)), digits_value(m.captured(2)),
                         digits_value(m.captured(3)));
        const QTime time(digits_value(m.captured(4)), digits_value(m.captured(5)),
                         digits_value(m.captured(6)));
        if (date.isValid() && time.isValid()) {
            return QDateTime(date, time, Qt::LocalTime);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<QDateTime> exif_capture_datetime(const QString& path) {
    init_exiv2_once();
    try {
        // Mapped rather than opened by name: exiv2 0.27 takes narrow paths only, and a
        // mapping reads just the pages holding the metadata.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() <= 0) {
            return std::nullopt;
        }
        const uchar* data = file.map(0, file.size());
        if (data == nullptr) {
            return std::nullopt;
        }
        const auto image = Exiv2::ImageFactory::open(data, static_cast<long>(file.size()));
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
    if (auto dt = exif_capture_datetime(path)) {
        return *dt;
    }
    const QFileInfo info(path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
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
