#include "core/photo_header.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "core/blackboard_xmp.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace photobook_core {

namespace {

constexpr uint16_t TAG_ORIENTATION = 274;
constexpr uint16_t TAG_DATETIME = 306;
constexpr uint16_t TAG_EXIF_IFD = 34665;
constexpr uint16_t TAG_DATETIME_ORIGINAL = 36867;
constexpr uint16_t TAG_DATETIME_DIGITIZED = 36868;
constexpr uint16_t TIFF_ASCII = 2;
constexpr uint16_t TIFF_SHORT = 3;

// The first read covers the metadata of nearly every camera photo (EXIF with its
// thumbnail, colour profile, frame header), so that one read is all a photo costs.
constexpr qint64 FIRST_READ = 64 * 1024;
// Segments in front of the picture data beyond this are not metadata any camera writes.
constexpr qint64 MAX_HEADER = 16 * 1024 * 1024;
// Where the end marker is looked for: some cameras pad the file or add a trailer after it.
constexpr qint64 TAIL_READ = 16 * 1024;

// A file opened for reading at given offsets. Only regular files are opened: a pipe or
// device under a photo's name would block or be read without end.
class PhotoFile {
  public:
    explicit PhotoFile(const QString& path) {
#ifdef _WIN32
        const QFileInfo info(path);
        if (!info.isFile()) {
            return;
        }
        file_.setFileName(path);
        if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            return;
        }
        size_ = file_.size();
        modified_ = file_.fileTime(QFileDevice::FileModificationTime).toLocalTime();
        ok_ = true;
#else
        // Non-blocking, so that a FIFO is refused by fstat below instead of waiting for a
        // writer; for a regular file the flag changes nothing.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            return;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            return;
        }
        size_ = qint64(st.st_size);
        modified_ = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 +
                                                   st.st_mtim.tv_nsec / 1'000'000)
                        .toLocalTime();
        ok_ = true;
#endif
    }
    ~PhotoFile() {
#ifndef _WIN32
        if (fd_ >= 0) {
            ::close(fd_);
        }
#endif
    }
    PhotoFile(const PhotoFile&) = delete;
    PhotoFile& operator=(const PhotoFile&) = delete;

    bool ok() const {
        return ok_;
    }
    qint64 size() const {
        return size_;
    }
    const QDateTime& modified() const {
        return modified_;
    }

    // Up to n bytes from offset; fewer at the end of the file, none on a read error.
    QByteArray read_at(qint64 offset, qint64 n) {
        QByteArray out;
        if (!ok_ || offset < 0 || offset >= size_) {
            return out;
        }
        n = std::min(n, size_ - offset);
        out.resize(n);
#ifdef _WIN32
        if (!file_.seek(offset)) {
            return {};
        }
        const qint64 got = file_.read(out.data(), n);
        if (got < 0) {
            return {};
        }
        out.resize(got);
#else
        qint64 done = 0;
        while (done < n) {
            const ssize_t got =
                ::pread(fd_, out.data() + done, size_t(n - done), off_t(offset + done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return {};
            }
            if (got == 0) {
                break;
            }
            done += got;
        }
        out.resize(done);
#endif
        return out;
    }

  private:
#ifdef _WIN32
    QFile file_;
#else
    int fd_ = -1;
#endif
    bool ok_ = false;
    qint64 size_ = 0;
    QDateTime modified_;
};

// A window of the file read in blocks: the bytes asked for are read once, together with
// what follows them up to a block, so that walking small segments costs no extra reads.
class Window {
  public:
    explicit Window(PhotoFile& file) : file_(file) {}

    // n bytes at offset, or nullptr when the file is shorter or cannot be read.
    const uchar* bytes(qint64 offset, qint64 n) {
        if (offset < 0 || n < 0 || offset + n > file_.size()) {
            return nullptr;
        }
        if (offset < start_ || offset + n > start_ + data_.size()) {
            data_ = file_.read_at(offset, std::max(n, FIRST_READ));
            start_ = offset;
            if (data_.size() < n) {
                data_.clear();
                return nullptr;
            }
        }
        return reinterpret_cast<const uchar*>(data_.constData()) + (offset - start_);
    }

  private:
    PhotoFile& file_;
    QByteArray data_;
    qint64 start_ = 0;
};

uint16_t be16(const uchar* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

uint32_t be32(const uchar* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// A TIFF structure in either byte order, every access checked against its size.
class Tiff {
  public:
    explicit Tiff(const QByteArray& data)
        : p_(reinterpret_cast<const uchar*>(data.constData())), size_(data.size()) {
        if (size_ >= 8 && p_[0] == 'I' && p_[1] == 'I') {
            little_ = true;
        } else if (!(size_ >= 8 && p_[0] == 'M' && p_[1] == 'M')) {
            size_ = 0;
        }
    }
    bool valid() const { return size_ >= 8 && u16(2) == 42; }
    uint32_t first_ifd() const { return u32(4); }

    bool in(qint64 offset, qint64 n) const { return offset >= 0 && n >= 0 && offset + n <= size_; }
    uint16_t u16(qint64 at) const {
        if (!in(at, 2)) {
            return 0;
        }
        return little_ ? uint16_t(p_[at] | p_[at + 1] << 8) : be16(p_ + at);
    }
    uint32_t u32(qint64 at) const {
        if (!in(at, 4)) {
            return 0;
        }
        return little_ ? uint32_t(p_[at]) | uint32_t(p_[at + 1]) << 8 | uint32_t(p_[at + 2]) << 16 |
                             uint32_t(p_[at + 3]) << 24
                       : be32(p_ + at);
    }
    // The text of an ASCII entry up to its first NUL, trimmed; empty for other types.
    QString ascii(qint64 entry) const {
        if (u16(entry + 2) != TIFF_ASCII) {
            return {};
        }
        const qint64 count = u32(entry + 4);
        const qint64 at = count <= 4 ? entry + 8 : qint64(u32(entry + 8));
        if (!in(at, count)) {
            return {};
        }
        const auto* text = reinterpret_cast<const char*>(p_ + at);
        const qint64 length = qint64(std::find(text, text + count, '\0') - text);
        return QString::fromUtf8(text, length).trimmed();
    }

  private:
    const uchar* p_;
    qint64 size_;
    bool little_ = false;
};

using DateTags = std::map<uint16_t, QString>;

// Walks one directory; false when it does not lie inside the block.
template <typename Visit>
bool walk_ifd(const Tiff& tiff, uint32_t offset, Visit visit) {
    const qint64 count = tiff.u16(offset);
    if (!tiff.in(offset, 2 + count * 12)) {
        return false;
    }
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = offset + 2 + i * 12;
        visit(tiff.u16(entry), entry);
    }
    return true;
}

bool is_date_tag(uint16_t tag) {
    return tag == TAG_DATETIME_ORIGINAL || tag == TAG_DATETIME_DIGITIZED || tag == TAG_DATETIME;
}

int digits_value(const QString& digits) {
    int v = 0;
    for (QChar c : digits) {
        v = v * 10 + c.digitValue();
    }
    return v;
}

bool is_jpeg_frame(uchar marker) {
    // SOF0 to SOF15, less DHT, JPG and DAC, which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

void read_exif_into(PhotoHeader& header, const QByteArray& tiff) {
    const ExifFacts facts = parse_exif_block(tiff);
    header.has_exif = true;
    header.orientation = facts.orientation;
    header.exif_datetime = facts.datetime;
}

// Whether the marker pair ends the data after offset in the last bytes of the file.
bool ends_with(PhotoFile& file, qint64 data_start, const QByteArray& end_mark) {
    const qint64 from = std::max(data_start, file.size() - TAIL_READ);
    const QByteArray tail = file.read_at(from, file.size() - from);
    return tail.contains(end_mark);
}

constexpr char XMP_SIGNATURE[] = "http://ns.adobe.com/xap/1.0/";  // and its NUL
constexpr char XMP_EXTENSION_SIGNATURE[] = "http://ns.adobe.com/xmp/extension/";
// GUID (32 hexadecimal digits), full length and offset after the extension's signature.
constexpr qint64 XMP_EXTENSION_HEAD = 32 + 4 + 4;
// An extended packet beyond this is not a blackboard's: its parts are not kept.
constexpr qint64 MAX_XMP_EXTENSION = 8 * 1024 * 1024;

// The XMP met in front of the picture data: the main packet and the parts of extended
// packets by their GUID. Only copied, never parsed, while the segments are walked.
struct XmpParts {
    QByteArray packet;
    std::map<QByteArray, QByteArray> extensions;
    std::map<QByteArray, qint64> filled;
};

// Whether a segment's payload starts with a signature and its NUL.
template <std::size_t N>
bool starts_with_signature(const uchar* payload, qint64 length, const char (&signature)[N]) {
    return length >= qint64(N) && std::memcmp(payload, signature, N) == 0;
}

void take_xmp_extension(XmpParts& xmp, const uchar* payload, qint64 length) {
    const qint64 head = qint64(sizeof(XMP_EXTENSION_SIGNATURE));
    if (length < head + XMP_EXTENSION_HEAD) {
        return;
    }
    const uchar* p = payload + head;
    const QByteArray guid(reinterpret_cast<const char*>(p), 32);
    const qint64 full = be32(p + 32);
    const qint64 offset = be32(p + 36);
    const qint64 n = length - head - XMP_EXTENSION_HEAD;
    if (full <= 0 || full > MAX_XMP_EXTENSION || offset + n > full) {
        return;
    }
    QByteArray& whole = xmp.extensions[guid];
    if (whole.isEmpty()) {
        whole = QByteArray(qsizetype(full), ' ');
    } else if (whole.size() != full) {
        return;
    }
    std::memcpy(whole.data() + offset, p + XMP_EXTENSION_HEAD, std::size_t(n));
    xmp.filled[guid] += n;
}

// The extended packet that belongs to the main one: the one whose GUID the main packet
// names, else the only one there is. Empty unless all of it arrived.
QByteArray xmp_extension_of(const XmpParts& xmp) {
    const QByteArray* found = nullptr;
    QByteArray guid;
    for (const auto& [g, whole] : xmp.extensions) {
        if (xmp.packet.contains(g) || xmp.extensions.size() == 1) {
            found = &whole;
            guid = g;
            break;
        }
    }
    if (!found || xmp.filled.at(guid) < found->size()) {
        return {};
    }
    return *found;
}

// The packets worth parsing: only those of a photo that names the blackboard's schema.
BlackboardPackets blackboard_packets_of(const XmpParts& xmp) {
    BlackboardPackets packets{xmp.packet, xmp_extension_of(xmp)};
    if (!mentions_blackboard(packets.main) && !mentions_blackboard(packets.extension)) {
        return {};
    }
    return packets;
}

void read_jpeg(PhotoFile& file, Window& window, PhotoHeader& header, XmpParts& xmp) {
    qint64 pos = 2;
    bool exif_seen = false;
    while (pos < MAX_HEADER) {
        const uchar* mark = window.bytes(pos, 2);
        if (mark == nullptr || mark[0] != 0xFF) {
            return;
        }
        const uchar marker = mark[1];
        if (marker == 0xFF) {
            ++pos;  // fill byte
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;  // markers without a length
            continue;
        }
        if (marker == 0xD9) {
            return;  // the end before any picture data
        }
        const uchar* length_bytes = window.bytes(pos + 2, 2);
        if (length_bytes == nullptr) {
            return;
        }
        const qint64 length = be16(length_bytes);
        const qint64 end = pos + 2 + length;
        if (length < 2 || end > file.size()) {
            return;  // cut off inside the header: no picture at all
        }
        if (marker == 0xE1 && length >= 8) {
            const uchar* payload = window.bytes(pos + 4, length - 2);
            if (payload != nullptr && !exif_seen && std::memcmp(payload, "Exif\0\0", 6) == 0) {
                exif_seen = true;
                read_exif_into(header, QByteArray(reinterpret_cast<const char*>(payload) + 6,
                                                  qsizetype(length - 8)));
            } else if (payload != nullptr && xmp.packet.isEmpty() &&
                       starts_with_signature(payload, length - 2, XMP_SIGNATURE)) {
                const qint64 head = qint64(sizeof(XMP_SIGNATURE));
                xmp.packet = QByteArray(reinterpret_cast<const char*>(payload) + head,
                                        qsizetype(length - 2 - head));
            } else if (payload != nullptr &&
                       starts_with_signature(payload, length - 2, XMP_EXTENSION_SIGNATURE)) {
                take_xmp_extension(xmp, payload, length - 2);
            }
        } else if (is_jpeg_frame(marker) && header.width == 0 && length >= 7) {
            const uchar* frame = window.bytes(pos + 4, 5);
            if (frame == nullptr) {
                return;
            }
            header.height = be16(frame + 1);
            header.width = be16(frame + 3);
        } else if (marker == 0xDA) {
            // The picture data begins; a reader needs both a frame and a scan header to
            // know the size, as libjpeg does.
            if (header.width == 0 || header.height == 0) {
                header.width = header.height = 0;
                return;
            }
            header.truncated = !ends_with(file, end, QByteArrayLiteral("\xFF\xD9"));
            return;
        }
        pos = end;
    }
    header.width = header.height = 0;
}

void read_png(PhotoFile& file, Window& window, PhotoHeader& header) {
    const uchar* ihdr = window.bytes(8, 25);
    if (ihdr == nullptr || std::memcmp(ihdr + 4, "IHDR", 4) != 0 || be32(ihdr) != 13) {
        return;
    }
    const uint32_t width = be32(ihdr + 8);
    const uint32_t height = be32(ihdr + 12);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        return;
    }
    // The EXIF chunk comes before the picture data; only chunk headers are read up to it.
    qint64 pos = 8;
    while (pos < MAX_HEADER) {
        const uchar* chunk = window.bytes(pos, 8);
        if (chunk == nullptr) {
            return;  // cut off before any picture data
        }
        const qint64 length = be32(chunk);
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0) {
            header.width = int(width);
            header.height = int(height);
            header.truncated = !ends_with(file, pos, QByteArrayLiteral("IEND"));
            return;
        }
        if (std::memcmp(chunk + 4, "eXIf", 4) == 0 && !header.has_exif) {
            const uchar* data = window.bytes(pos + 8, length);
            if (data != nullptr) {
                read_exif_into(header,
                               QByteArray(reinterpret_cast<const char*>(data), qsizetype(length)));
            }
        }
        pos += 12 + length;
    }
}

}  // namespace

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

ExifFacts parse_exif_block(const QByteArray& data) {
    ExifFacts facts;
    const Tiff tiff(data);
    if (!tiff.valid()) {
        return facts;
    }
    DateTags primary;
    uint32_t exif_ifd = 0;
    walk_ifd(tiff, tiff.first_ifd(), [&](uint16_t tag, qint64 entry) {
        if (tag == TAG_ORIENTATION && tiff.u16(entry + 2) == TIFF_SHORT &&
            tiff.u32(entry + 4) >= 1) {
            const int value = tiff.u16(entry + 8);
            facts.orientation = value >= 1 && value <= 8 ? value : 1;
        } else if (tag == TAG_EXIF_IFD) {
            exif_ifd = tiff.u32(entry + 8);
        } else if (is_date_tag(tag)) {
            primary.emplace(tag, tiff.ascii(entry));
        }
    });
    // The Exif directory's values count over those of the primary one; a directory that
    // cannot be read leaves the primary one alone.
    if (exif_ifd != 0) {
        DateTags sub;
        if (walk_ifd(tiff, exif_ifd, [&](uint16_t tag, qint64 entry) {
                if (is_date_tag(tag)) {
                    sub.emplace(tag, tiff.ascii(entry));
                }
            })) {
            for (auto& [tag, value] : sub) {
                primary[tag] = value;
            }
        }
    }
    for (uint16_t tag : {TAG_DATETIME_ORIGINAL, TAG_DATETIME_DIGITIZED, TAG_DATETIME}) {
        const auto it = primary.find(tag);
        if (it == primary.end() || it->second.isEmpty()) {
            continue;
        }
        if (auto dt = parse_exif_datetime(it->second)) {
            facts.datetime = dt;
            break;
        }
    }
    return facts;
}

BlackboardRead read_blackboard(const QString& path, const BlackboardPackets& packets) {
    if (packets.empty()) {
        return {};
    }
    BlackboardRead read = parse_blackboard_xmp(packets.main, packets.extension);
    for (const QString& warning : read.warnings) {
        qWarning("%s: %s", qUtf8Printable(path), qUtf8Printable(warning));
    }
    return read;
}

PhotoHeader read_photo_header(const QString& path) {
    BlackboardPackets packets;
    PhotoHeader header = read_photo_header(path, packets);
    if (!packets.empty()) {
        BlackboardRead read = read_blackboard(path, packets);
        header.blackboard = std::move(read.data);
        header.blackboard_warnings = std::move(read.warnings);
    }
    return header;
}

PhotoHeader read_photo_header(const QString& path, BlackboardPackets& deferred) {
    deferred = {};
    PhotoHeader header;
    PhotoFile file(path);
    if (!file.ok()) {
        return header;
    }
    header.opened = true;
    header.modified = file.modified();
    // The first read brings the signature and, for most photos, all of the metadata.
    Window window(file);
    const uchar* start = window.bytes(0, std::min<qint64>(8, file.size()));
    if (start == nullptr) {
        return header;
    }
    const QByteArray signature(reinterpret_cast<const char*>(start),
                               int(std::min<qint64>(8, file.size())));
    if (signature.startsWith(QByteArrayLiteral("\xFF\xD8\xFF"))) {
        header.format = PhotoHeader::Format::jpeg;
        XmpParts xmp;
        read_jpeg(file, window, header, xmp);
        deferred = blackboard_packets_of(xmp);
    } else if (signature == QByteArrayLiteral("\x89PNG\r\n\x1a\n")) {
        header.format = PhotoHeader::Format::png;
        read_png(file, window, header);
    }
    return header;
}

}  // namespace photobook_core
