#include "renamer/exif_date_write.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <exiv2/exiv2.hpp>
#include <map>
#include <mutex>
#include <vector>

#include "base/error.h"
#include "base/write_replacing.h"
#include "core/photo_header.h"
#include "renamer/file_times.h"
#include "renamer/name_sanitize.h"
#include "renamer/tiff_layout.h"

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
    // Where the segment's payload ("Exif\0\0" …) begins; fill bytes may precede a marker.
    qsizetype payload = -1;
    qsizetype insert_at = 2;
    int exif_segments = 0;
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
        if (marker == 0xE1 && length - 2 >= EXIF_HEADER.size() &&
            jpeg.mid(pos + 2, EXIF_HEADER.size()) == EXIF_HEADER) {
            ++place.exif_segments;
            if (place.start < 0) {
                place.start = marker_pos;
                place.end = end;
                place.payload = pos + 2;
            }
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

QByteArray as_bytes(const std::vector<Exiv2::byte>& block) {
    return QByteArray(reinterpret_cast<const char*>(block.data()),
                      static_cast<qsizetype>(block.size()));
}

std::vector<Exiv2::byte> as_block(const QByteArray& bytes) {
    const auto* begin = reinterpret_cast<const Exiv2::byte*>(bytes.constData());
    return std::vector<Exiv2::byte>(begin, begin + bytes.size());
}

bool is_date_entry(const tiff::Entry& e) {
    return (e.directory == "IFD0" && e.tag == tiff::TAG_DATE_TIME) ||
           (e.directory == "Exif" &&
            (e.tag == tiff::TAG_DATE_TIME_ORIGINAL || e.tag == tiff::TAG_DATE_TIME_DIGITIZED));
}

// exiv2's reading of a block, every tag as key → type and value, leaving out the three
// dates and the offsets that move when a block is written anew.
std::map<std::string, std::string> exiv2_view(const QByteArray& block, bool* has_maker_tags) {
    std::map<std::string, std::string> view;
    Exiv2::ExifData exif;
    try {
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(block.constData()),
                                  static_cast<uint32_t>(block.size()));
    } catch (...) {
        return view;
    }
    for (const Exiv2::Exifdatum& d : exif) {
        const std::string key = d.key();
        if (key == DATE_KEYS[0] || key == DATE_KEYS[1] || key == DATE_KEYS[2] ||
            key == "Exif.MakerNote.Offset" || key == "Exif.Image.ExifTag" ||
            key == "Exif.Image.GPSTag" || key == "Exif.Photo.InteroperabilityTag" ||
            key == "Exif.Thumbnail.JPEGInterchangeFormat") {
            continue;
        }
        if (Exiv2::ExifTags::isMakerGroup(d.groupName())) {
            *has_maker_tags = true;
        }
        view[key] = std::string(d.typeName() ? d.typeName() : "?") + " " + d.toString();
    }
    return view;
}

// How many entries of the photo's block the new one lacks or changed, the dates aside. A
// maker note exiv2 knows is laid out anew when the block is rewritten (its bytes move
// while its tags stay); it counts as kept when exiv2 reads every one of its tags back.
std::size_t entries_lost(const QByteArray& original, const tiff::Layout& before,
                         const QByteArray& written) {
    const std::optional<tiff::Layout> after = tiff::read_layout(written);
    if (!after) {
        return static_cast<std::size_t>(std::count_if(
            before.entries.begin(), before.entries.end(),
            [](const tiff::Entry& e) { return e.value_at >= 0 && !is_date_entry(e); }));
    }
    const std::vector<tiff::Entry> lost = tiff::lost_entries(before, *after, is_date_entry);
    const bool only_maker_note = std::all_of(lost.begin(), lost.end(), [](const tiff::Entry& e) {
        return e.directory == "Exif" && e.tag == tiff::TAG_MAKER_NOTE;
    });
    if (!lost.empty() && only_maker_note) {
        bool maker_tags = false;
        bool unused = false;
        if (exiv2_view(original, &maker_tags) == exiv2_view(written, &unused) && maker_tags) {
            return 0;
        }
    }
    return lost.size();
}

// The three date entries of a walked block hold text.
bool dates_hold(const tiff::Layout& layout, const QByteArray& text) {
    int found = 0;
    for (const tiff::Entry& e : layout.entries) {
        if (is_date_entry(e)) {
            if (e.value != text) {
                return false;
            }
            ++found;
        }
    }
    return found >= 3;
}

// The photo's block with the dates set and every entry it holds kept: the texts
// overwritten where they lie when there is room (not a byte else changes, whatever exiv2
// would make of the block), else the block rewritten by exiv2 and checked entry by entry
// against the photo's own. Empty when exiv2 cannot write it; throws when writing it would
// lose entries.
std::vector<Exiv2::byte> encode_keeping_every_entry(const std::vector<Exiv2::byte>& original,
                                                    const std::string& text) {
    const QByteArray raw = as_bytes(original);
    const QByteArray date = QByteArray::fromStdString(text);
    const std::optional<tiff::Layout> layout = tiff::read_layout(raw);
    if (layout) {
        if (const std::optional<QByteArray> patched =
                tiff::dates_written_in_place(raw, *layout, date)) {
            const std::optional<tiff::Layout> now = tiff::read_layout(*patched);
            if (now && dates_hold(*now, date) && entries_lost(raw, *layout, *patched) == 0) {
                return as_block(*patched);
            }
        }
    }
    std::vector<Exiv2::byte> block = encode_keeping(original, text);
    if (block.empty() || !layout) {
        return block;  // without a readable directory there is nothing to keep
    }
    if (const std::size_t lost = entries_lost(raw, *layout, as_bytes(block)); lost > 0) {
        throw base::Error(
            QStringLiteral("EXIF を書き換えるとタグ %1 個が失われるため、日時を書き込みません"
                           "でした(写真はそのままです)")
                .arg(lost));
    }
    return block;
}

// Why the photo's block is one the writer must leave alone, or empty. Both layouts are
// read by other programs (exiftool reads a BigTIFF block, and finds entries in a directory
// that overlaps the header) but by neither this writer nor exiv2: rewriting them would
// lose what those programs show, or leave a block they warn about.
QString unwritable_layout(const std::vector<Exiv2::byte>& block) {
    if (block.size() < 8) {
        return {};
    }
    const bool little = block[0] == 'I' && block[1] == 'I';
    const bool big = block[0] == 'M' && block[1] == 'M';
    if (!little && !big) {
        return {};  // no TIFF header at all: damaged, replaced by the three tags alone
    }
    const auto u16 = [&](std::size_t at) {
        return little ? block[at] | (block[at + 1] << 8) : (block[at] << 8) | block[at + 1];
    };
    const quint32 ifd0 = little ? quint32(u16(4)) | (quint32(u16(6)) << 16)
                                : (quint32(u16(4)) << 16) | quint32(u16(6));
    if (u16(2) != 42) {
        return QStringLiteral(
            "EXIF が通常とは違う形式(BigTIFF など)で書かれているため、日時を書き込みませんでした"
            "(書き換えると位置情報や機種名などが失われるため。写真はそのままです)");
    }
    if (ifd0 < 8) {
        return QStringLiteral(
            "EXIF の最初のディレクトリが見出しに重なっていて壊れているため、日時を書き込みません"
            "でした(写真はそのままです)");
    }
    return {};
}

// What exiv2 reads of a whole JPEG: every tag as key → type and value, without the three
// dates and the offsets that move when a block is written anew. Empty when it reads none.
std::map<std::string, std::string> exiv2_tags_of(const QByteArray& jpeg, bool* readable) {
    std::map<std::string, std::string> tags;
    *readable = false;
    try {
        auto image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), static_cast<long>(jpeg.size()));
        image->readMetadata();
        *readable = true;
        for (const Exiv2::Exifdatum& d : image->exifData()) {
            const std::string key = d.key();
            if (key == "Exif.MakerNote.Offset" || key == "Exif.Image.ExifTag" ||
                key == "Exif.Image.GPSTag" || key == "Exif.Photo.InteroperabilityTag" ||
                key == "Exif.Thumbnail.JPEGInterchangeFormat") {
                continue;
            }
            tags[key] = std::string(d.typeName() ? d.typeName() : "?") + " " + d.toString();
        }
    } catch (...) {
        tags.clear();
    }
    return tags;
}

// The Exif block of a JPEG as the program's own reader takes it, or empty.
QByteArray tiff_block_of(const QByteArray& jpeg) {
    try {
        const ExifPlace place = find_exif(jpeg);
        if (place.start < 0) {
            return {};
        }
        const qsizetype from = place.payload + EXIF_HEADER.size();
        return jpeg.mid(from, place.end - from);
    } catch (const base::Error&) {
        return {};
    }
}

// The written photo read back as every reader of the program reads it, against the photo
// before: the program's own reader and exiv2 must both find the new date, and every tag
// exiv2 read before must read the same. Throws, saying what went wrong, when one does not.
void check_written(const QByteArray& before, const QByteArray& after, const std::string& text,
                   const LocalDateTime& dt) {
    const auto refuse = [](const QString& why) {
        throw base::Error(why +
                          QStringLiteral("ため、日時を書き込みませんでした(写真はそのままです)"));
    };
    const QByteArray old_block = tiff_block_of(before);
    const QByteArray new_block = tiff_block_of(after);
    const photobook_core::ExifFacts old_facts = photobook_core::parse_exif_block(old_block);
    const photobook_core::ExifFacts new_facts = photobook_core::parse_exif_block(new_block);
    const QDateTime wanted(dt.date, QTime(0, 0).addSecs(static_cast<int>(dt.usecs / 1'000'000)));
    if (!new_facts.datetime || *new_facts.datetime != wanted) {
        refuse(QStringLiteral("書き込んだ日時を読み返せない"));
    }
    if (!old_block.isEmpty() && new_facts.orientation != old_facts.orientation) {
        refuse(QStringLiteral("書き込むと写真の向きが変わってしまう"));
    }
    bool read_before = false;
    bool read_after = false;
    const auto tags_before = exiv2_tags_of(before, &read_before);
    auto tags_after = exiv2_tags_of(after, &read_after);
    if (!read_after) {
        refuse(QStringLiteral("書き込んだ EXIF をほかのソフトが読めなくなる"));
    }
    // A block exiv2 could not read at all before (a directory of more entries than it
    // reads) it need not read now; the program's own reader and the entry-by-entry check
    // of the writer vouch for it. Any date exiv2 does read must be the new one.
    const bool exiv2_read_nothing = !old_block.isEmpty() && tags_before.empty();
    for (const char* key : DATE_KEYS) {
        const auto it = tags_after.find(key);
        if (it == tags_after.end()) {
            if (!exiv2_read_nothing) {
                refuse(QStringLiteral("書き込んだ日時をほかのソフトが読み返せない"));
            }
            continue;
        }
        if (it->second.rfind("Ascii " + text, 0) != 0) {
            refuse(QStringLiteral("書き込んだ日時をほかのソフトが読み返せない"));
        }
        tags_after.erase(it);
    }
    int lost = 0;
    for (const auto& [key, value] : tags_before) {
        if (key == DATE_KEYS[0] || key == DATE_KEYS[1] || key == DATE_KEYS[2]) {
            continue;
        }
        const auto it = tags_after.find(key);
        lost += it == tags_after.end() || it->second != value ? 1 : 0;
    }
    if (lost > 0) {
        refuse(QStringLiteral("書き込むとタグ %1 個が読めなくなるか値が変わる").arg(lost));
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
    if (place.exif_segments > 1) {
        // Readers disagree on which one counts; changing one would leave the other's dates.
        throw base::Error(QStringLiteral(
            "EXIF が2つ入っているため、日時を書き込みませんでした(写真はそのままです)"));
    }
    std::vector<Exiv2::byte> original;
    if (place.start >= 0) {
        const qsizetype from = place.payload + EXIF_HEADER.size();
        const auto* begin = reinterpret_cast<const Exiv2::byte*>(jpeg.constData());
        original.assign(begin + from, begin + place.end);
    }
    if (const QString why = unwritable_layout(original); !why.isEmpty()) {
        throw base::Error(why);
    }
    const std::string text = exif_datetime_text(dt).toStdString();
    std::vector<Exiv2::byte> block = encode_keeping_every_entry(original, text);
    if (block.empty()) {
        if (!original.empty()) {
            // A new block with the dates alone would drop the orientation, the position,
            // the thumbnail and every other tag the photo holds.
            throw base::Error(QStringLiteral(
                "EXIF をそのまま書き換えられないため、日時を書き込みませんでした"
                "(向き・位置情報・サムネイルなどが失われるため。写真はそのままです)"));
        }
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
    check_written(jpeg, out, text, dt);
    return out;
}

void write_capture_datetime(const QString& path, const LocalDateTime& dt) {
    if (!is_regular_file(path)) {
        throw base::Error(QStringLiteral("写真が見つからないか、通常のファイルではありません"));
    }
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
    // Written beside the photo, flushed to disk and renamed over it only once complete;
    // on any failure (a full disk) the photo stays as it was and the work file goes.
    base::write_file_replacing(path, out);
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
