#include "renamer/exif_date_write.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <exiv2/exiv2.hpp>
#include <mutex>
#include <vector>

#include "base/error.h"
#include "renamer/file_times.h"

namespace renamer {

namespace {

using base::Error;

constexpr qsizetype MAX_SEGMENT_PAYLOAD = 65535 - 2;  // the length field counts itself
const QByteArray EXIF_HEADER("Exif\0\0", 6);
constexpr qsizetype MAX_TIFF_BLOCK = MAX_SEGMENT_PAYLOAD - 6;

const char* const DATE_KEYS[] = {"Exif.Image.DateTime", "Exif.Photo.DateTimeOriginal",
                                 "Exif.Photo.DateTimeDigitized"};

void mute_exiv2_once() {
    static std::once_flag once;
    // Damaged photos are normal input; exiv2 would print a warning for each.
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

base::Error damaged(const QString& why) {
    return base::Error(QStringLiteral("JPEG として読めません: ") + why);
}

// Where the Exif segment lies (marker included), or where a new one goes.
struct ExifPlace {
    qsizetype start = -1;
    qsizetype end = -1;
    qsizetype insert_at = 2;
};

int be16(const QByteArray& b, qsizetype at) {
    return (static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]);
}

// Walks the marker segments up to the start of the compressed data.
ExifPlace find_exif(const QByteArray& jpeg) {
    if (jpeg.size() < 4 || static_cast<unsigned char>(jpeg[0]) != 0xFF ||
        static_cast<unsigned char>(jpeg[1]) != 0xD8) {
        throw base::Error(QStringLiteral("JPEG ファイルではありません"));
    }
    ExifPlace place;
    bool leading_app0 = true;
    qsizetype pos = 2;
    while (pos < jpeg.size()) {
        if (static_cast<unsigned char>(jpeg[pos]) != 0xFF) {
            throw damaged(QStringLiteral("マーカーがありません"));
        }
        const qsizetype marker_pos = pos;
        while (pos < jpeg.size() && static_cast<unsigned char>(jpeg[pos]) == 0xFF) {
            ++pos;
        }
        if (pos >= jpeg.size()) {
            break;
        }
        const unsigned char marker = static_cast<unsigned char>(jpeg[pos++]);
        if (marker == 0xDA || marker == 0xD9) {
            break;  // the image data starts; metadata never follows it
        }
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            continue;  // markers without a length
        }
        if (pos + 2 > jpeg.size()) {
            throw damaged(QStringLiteral("セグメントが途中で切れています"));
        }
        const int length = be16(jpeg, pos);
        if (length < 2 || pos + length > jpeg.size()) {
            throw damaged(QStringLiteral("セグメントの長さが不正です"));
        }
        const qsizetype end = pos + length;
        if (marker == 0xE1 && place.start < 0 && length - 2 >= EXIF_HEADER.size() &&
            jpeg.mid(pos + 2, EXIF_HEADER.size()) == EXIF_HEADER) {
            place.start = marker_pos;
            place.end = end;
        }
        // JFIF wants its APP0 right after SOI, so a new Exif segment goes after it.
        if (marker == 0xE0 && leading_app0) {
            place.insert_at = end;
        } else {
            leading_app0 = false;
        }
        pos = end;
    }
    return place;
}

void set_dates(Exiv2::ExifData& exif, const std::string& text) {
    const Exiv2::AsciiValue value(text);
    for (const char* key : DATE_KEYS) {
        exif[key].setValue(&value);
    }
}

// The encoded block reads back with the three tags holding text.
bool reads_back(const std::vector<Exiv2::byte>& block, const std::string& text) {
    try {
        Exiv2::ExifData check;
        if (Exiv2::ExifParser::decode(check, block.data(), static_cast<uint32_t>(block.size())) ==
            Exiv2::invalidByteOrder) {
            return false;
        }
        for (const char* key : DATE_KEYS) {
            const auto it = check.findKey(Exiv2::ExifKey(key));
            if (it == check.end()) {
                return false;
            }
            std::string got = it->toString();
            if (const auto nul = got.find('\0'); nul != std::string::npos) {
                got.resize(nul);
            }
            if (got != text) {
                return false;
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

// The existing TIFF block with the dates changed: in place when the values fit (maker
// notes and their offsets stay untouched), else rebuilt by exiv2. Empty on failure.
std::vector<Exiv2::byte> encode_keeping(const std::vector<Exiv2::byte>& original,
                                        const std::string& text) {
    try {
        Exiv2::ExifData exif;
        Exiv2::ByteOrder order = Exiv2::invalidByteOrder;
        std::vector<Exiv2::byte> work = original;
        if (!work.empty()) {
            try {
                order = Exiv2::ExifParser::decode(exif, work.data(),
                                                  static_cast<uint32_t>(work.size()));
            } catch (...) {
                order = Exiv2::invalidByteOrder;
            }
            if (order == Exiv2::invalidByteOrder) {
                // Unreadable: start from empty directories.
                exif.clear();
                work.clear();
            }
        }
        if (order == Exiv2::invalidByteOrder) {
            order = Exiv2::littleEndian;
        }
        set_dates(exif, text);
        Exiv2::Blob blob;
        const Exiv2::WriteMethod method =
            Exiv2::ExifParser::encode(blob, work.empty() ? nullptr : work.data(),
                                      static_cast<uint32_t>(work.size()), order, exif);
        std::vector<Exiv2::byte> block = method == Exiv2::wmNonIntrusive ? work : blob;
        if (block.empty() || static_cast<qsizetype>(block.size()) > MAX_TIFF_BLOCK ||
            !reads_back(block, text)) {
            return {};
        }
        return block;
    } catch (...) {
        return {};
    }
}

std::vector<Exiv2::byte> encode_minimal(const std::string& text) {
    Exiv2::ExifData exif;
    set_dates(exif, text);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    if (blob.empty() || !reads_back(blob, text)) {
        throw base::Error(QStringLiteral("EXIF を作れません"));
    }
    return blob;
}

}  // namespace

QString exif_datetime_text(const LocalDateTime& dt) {
    const qint64 secs = dt.usecs / 1'000'000;
    return QStringLiteral("%1:%2:%3 %4:%5:%6")
        .arg(dt.date.year(), 4, 10, QLatin1Char('0'))
        .arg(dt.date.month(), 2, 10, QLatin1Char('0'))
        .arg(dt.date.day(), 2, 10, QLatin1Char('0'))
        .arg(secs / 3600, 2, 10, QLatin1Char('0'))
        .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

QByteArray with_capture_datetime(const QByteArray& jpeg, const LocalDateTime& dt) {
    mute_exiv2_once();
    if (!dt.isValid()) {
        throw base::Error(QStringLiteral("日時が不正です"));
    }
    const ExifPlace place = find_exif(jpeg);
    std::vector<Exiv2::byte> original;
    if (place.start >= 0) {
        const qsizetype from = place.start + 4 + EXIF_HEADER.size();
        const auto* begin = reinterpret_cast<const Exiv2::byte*>(jpeg.constData());
        original.assign(begin + from, begin + place.end);
    }
    const std::string text = exif_datetime_text(dt).toStdString();
    std::vector<Exiv2::byte> block = encode_keeping(original, text);
    if (block.empty()) {
        block = encode_minimal(text);
    }

    QByteArray segment;
    const qsizetype length = 2 + EXIF_HEADER.size() + static_cast<qsizetype>(block.size());
    segment.reserve(length + 2);
    segment.append(char(0xFF)).append(char(0xE1));
    segment.append(char((length >> 8) & 0xFF)).append(char(length & 0xFF));
    segment.append(EXIF_HEADER);
    segment.append(reinterpret_cast<const char*>(block.data()),
                   static_cast<qsizetype>(block.size()));

    QByteArray out;
    out.reserve(jpeg.size() + segment.size());
    if (place.start >= 0) {
        out.append(jpeg.constData(), place.start);
        out.append(segment);
        out.append(jpeg.constData() + place.end, jpeg.size() - place.end);
    } else {
        out.append(jpeg.constData(), place.insert_at);
        out.append(segment);
        out.append(jpeg.constData() + place.insert_at, jpeg.size() - place.insert_at);
    }
    return out;
}

void write_capture_datetime(const QString& path, const LocalDateTime& dt) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        throw base::Error(QStringLiteral("写真を開けません: ") + in.errorString());
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        throw base::Error(QStringLiteral("写真を読めません: ") + in.errorString());
    }
    in.close();
    const QByteArray out = with_capture_datetime(bytes, dt);

#ifdef _WIN32
    // Replacing the file gives it the creation time of the new one; the photo keeps its own.
    const QDateTime born = QFileInfo(path).birthTime().toLocalTime();
#endif
    // QSaveFile writes beside the photo, flushes to disk and renames over it only after
    // everything was written; on any failure the photo stays untouched.
    QSaveFile save(path);
    if (!save.open(QIODevice::WriteOnly)) {
        throw base::Error(QStringLiteral("写真を書き込めません: ") + save.errorString());
    }
    if (save.write(out) != out.size()) {
        const QString why = save.errorString();
        save.cancelWriting();
        throw base::Error(QStringLiteral("写真を書き込めません: ") + why);
    }
    if (!save.commit()) {
        throw base::Error(QStringLiteral("写真を書き込めません: ") + save.errorString());
    }
#ifdef _WIN32
    if (born.isValid()) {
        try {
            set_file_times(path, LocalDateTime::from_qdatetime(born, born.time().msec() * 1000),
                           true, false);
        } catch (const base::Error&) {
            // The date is written; a creation time that could not be kept is no failure.
        }
    }
#endif
}

}  // namespace renamer
