/*
 * Reads an Exif TIFF block byte by byte so two versions of a photo's block can be compared entry
 * by entry. Reader checks the byte order and the 42, follows the directory chain from the header,
 * then reads the Exif, GPS and Interop directories it queued while reading. Each entry's value is
 * reduced to what two blocks must agree on. lost_entries compares two layouts as sorted multisets,
 * and dates_written_in_place overwrites the date texts without moving any byte.
 */
#include "renamer/tiff_layout.h"

#include <QSet>
#include <algorithm>
#include <tuple>

namespace renamer::tiff {

namespace {

constexpr quint16 TAG_EXIF_IFD = 0x8769;
constexpr quint16 TAG_GPS_IFD = 0x8825;
constexpr quint16 TAG_INTEROP_IFD = 0xA005;
constexpr quint16 TAG_THUMBNAIL_OFFSET = 0x0201;
constexpr quint16 TAG_THUMBNAIL_LENGTH = 0x0202;
constexpr quint16 TYPE_ASCII = 2;

// Bytes per value of each TIFF type; 0 for a type TIFF does not define.
qint64 type_size(quint16 type) {
    switch (type) {
        case 1:  // BYTE
        case 2:  // ASCII
        case 6:  // SBYTE
        case 7:  // UNDEFINED
            return 1;
        case 3:  // SHORT
        case 8:  // SSHORT
            return 2;
        case 4:   // LONG
        case 9:   // SLONG
        case 11:  // FLOAT
        case 13:  // IFD
            return 4;
        case 5:   // RATIONAL
        case 10:  // SRATIONAL
        case 12:  // DOUBLE
            return 8;
        default:
            return 0;
    }
}

// Names the directory that a pointer tag leads to; an empty name means the tag points at no
// directory.
QByteArray sub_directory_name(quint16 tag) {
    switch (tag) {
        case TAG_EXIF_IFD:
            return "Exif";
        case TAG_GPS_IFD:
            return "GPS";
        case TAG_INTEROP_IFD:
            return "Interop";
        default:
            return {};
    }
}

class Reader {
  public:
    explicit Reader(const QByteArray& block) : b_(block) {}

    std::optional<Layout> read() {
        // The eight header bytes hold the byte-order mark, the 42 and IFD0's offset.
        if (b_.size() < 8) {
            return std::nullopt;
        }
        // big_endian must be set here, before the first u16 or u32 call reads through it.
        if (b_.startsWith("MM")) {
            layout_.big_endian = true;
        } else if (!b_.startsWith("II")) {
            return std::nullopt;
        }
        if (u16(2) != 42) {
            return std::nullopt;
        }
        qint64 at = u32(4);
        if (!directory_fits(at)) {
            return std::nullopt;
        }
        // The chain; each directory read queues the directories it points at.
        for (int index = 0; at != 0 && directory_fits(at) && !seen_.contains(at); ++index) {
            // The loop stops on offset 0, on a directory outside the block or on one already read,
            // so a chain that points back into itself ends.
            at = read_directory(at, "IFD" + QByteArray::number(index));
        }
        // Queued directories are read last-in first-out; seen_ keeps a directory that several
        // pointers name from being read twice.
        while (!pending_.empty()) {
            const auto [name, where] = pending_.back();
            pending_.pop_back();
            if (directory_fits(where) && !seen_.contains(where)) {
                read_directory(where, name);
            }
        }
        return std::move(layout_);
    }

  private:
    // No bounds check here: callers test with fits first. Bytes 01 02 give 0x0102 big-endian and
    // 0x0201 little-endian.
    quint32 u16(qint64 at) const {
        const auto* p = reinterpret_cast<const unsigned char*>(b_.constData()) + at;
        return layout_.big_endian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0];
    }
    quint32 u32(qint64 at) const {
        return layout_.big_endian ? (u16(at) << 16) | u16(at + 2) : (u16(at + 2) << 16) | u16(at);
    }
    bool fits(qint64 at, qint64 length) const {
        // Comparing length with size minus at keeps at plus length from overflowing.
        return at >= 0 && length >= 0 && at <= b_.size() && length <= b_.size() - at;
    }
    // A directory needs room for its two-byte count and cannot start inside the eight-byte header.
    bool directory_fits(qint64 at) const { return at >= 8 && fits(at, 2); }

    // Reads the entries that lie inside the block; returns where the next one of the chain
    // is (0 for none).
    qint64 read_directory(qint64 at, const QByteArray& name) {
        seen_.insert(at);
        const qint64 count = u16(at);
        const std::size_t first = layout_.entries.size();
        bool whole = true;
        for (qint64 i = 0; i < count; ++i) {
            // Each entry is 12 bytes after the two-byte count: tag, type, count, then the value or
            // its offset. Entry 3 starts at at + 38.
            const qint64 field = at + 2 + 12 * i;
            if (!fits(field, 12)) {
                whole = false;  // the directory runs past the block: the rest is no entry
                break;
            }
            Entry e;
            e.directory = name;
            e.tag = static_cast<quint16>(u16(field));
            e.type = static_cast<quint16>(u16(field + 2));
            e.count = u32(field + 4);
            // For example, two SHORTs make 4 bytes and lie inline, while one RATIONAL makes 8
            // bytes and lies at the offset.
            const qint64 size = type_size(e.type) * e.count;
            if (type_size(e.type) == 0) {
                // An unknown type: only its four bytes can be compared.
                e.value_at = field + 8;
                e.stored_size = 4;
            } else if (size <= 4) {
                e.value_at = field + 8;
                e.stored_size = size;
            } else if (const qint64 where = u32(field + 8); fits(where, size)) {
                e.value_at = where;
                e.stored_size = size;
            }
            if (e.value_at >= 0) {
                e.value = b_.mid(e.value_at, e.stored_size);
            }
            if (const QByteArray sub = sub_directory_name(e.tag); !sub.isEmpty()) {
                // A pointer is followed only when its value is four bytes, which are read as one
                // offset.
                if (e.count >= 1 && size == 4) {
                    pending_.emplace_back(sub, u32(field + 8));
                }
                // Where the directory lies changes with every rewrite; its entries count.
                e.type = 0;
                e.count = 0;
                e.value.clear();
            } else if (e.type == TYPE_ASCII) {
                // A text is the same with or without closing NULs, which writers add.
                while (e.value.endsWith('\0')) {
                    e.value.chop(1);
                }
                // The count is cleared too, since padding changes it: "abc" with one NUL (count 4)
                // and with two (count 5) compare equal.
                e.count = 0;
            }
            layout_.entries.push_back(std::move(e));
        }
        // Only this directory's entries are searched, so an offset and a length from different
        // directories are never paired.
        resolve_thumbnail(first);
        const qint64 next_at = at + 2 + 12 * count;
        // The next offset follows the last entry. A directory cut short gives 0, so the chain ends
        // there.
        return whole && fits(next_at, 4) ? u32(next_at) : 0;
    }

    // The thumbnail's offset moves with every rewrite: its bytes are what counts.
    void resolve_thumbnail(std::size_t first) {
        Entry* offset = nullptr;
        const Entry* length = nullptr;
        for (std::size_t i = first; i < layout_.entries.size(); ++i) {
            Entry& e = layout_.entries[i];
            // Only the first offset tag and the first length tag of the directory are used.
            if (e.tag == TAG_THUMBNAIL_OFFSET && !offset) {
                offset = &e;
            } else if (e.tag == TAG_THUMBNAIL_LENGTH && !length) {
                length = &e;
            }
        }
        if (!offset) {
            return;
        }
        // Reads a SHORT or LONG from the value's own bytes; any other size gives -1.
        const auto number = [this](const Entry& e) -> qint64 {
            if (e.value.size() == 2) {
                return u16(e.value_at);
            }
            return e.value.size() == 4 ? u32(e.value_at) : -1;
        };
        const qint64 where = offset->value_at >= 0 ? number(*offset) : -1;
        const qint64 size = length && length->value_at >= 0 ? number(*length) : -1;
        // The type and count are cleared so that only the bytes pointed at decide whether two
        // blocks agree.
        offset->type = 0;
        offset->count = 0;
        if (where >= 0 && size >= 0 && fits(where, size)) {
            offset->value = b_.mid(where, size);
        } else {
            offset->value.clear();
            // A thumbnail whose bytes are not in the block becomes unreadable, and lost_entries
            // leaves it out.
            offset->value_at = -1;
        }
    }

    const QByteArray& b_;
    Layout layout_;
    QSet<qint64> seen_;
    std::vector<std::pair<QByteArray, qint64>> pending_;
};

// value_at and stored_size are left out, so an entry that moved within the block still compares
// equal.
auto key(const Entry& e) {
    return std::tie(e.directory, e.tag, e.type, e.count, e.value);
}

bool key_less(const Entry& a, const Entry& b) {
    return key(a) < key(b);
}

}  // namespace

std::optional<Layout> read_layout(const QByteArray& block) {
    return Reader(block).read();
}

std::vector<Entry> lost_entries(const Layout& before, const Layout& after,
                                const std::function<bool(const Entry&)>& ignore) {
    // Only entries whose value was readable before are required to come through.
    std::vector<Entry> wanted;
    for (const Entry& e : before.entries) {
        if (e.value_at >= 0 && !ignore(e)) {
            wanted.push_back(e);
        }
    }
    std::vector<Entry> have = after.entries;
    std::sort(wanted.begin(), wanted.end(), key_less);
    std::sort(have.begin(), have.end(), key_less);
    // The difference keeps counts: an entry held twice in wanted and once in have gives one lost
    // entry.
    std::vector<Entry> lost;
    // Both sorted: a merge, so that an entry held twice must be there twice.
    std::set_difference(wanted.begin(), wanted.end(), have.begin(), have.end(),
                        std::back_inserter(lost), key_less);
    return lost;
}

std::optional<QByteArray> dates_written_in_place(const QByteArray& block, const Layout& layout,
                                                 const QByteArray& text) {
    const std::pair<QByteArray, quint16> wanted[] = {{"IFD0", TAG_DATE_TIME},
                                                     {"Exif", TAG_DATE_TIME_ORIGINAL},
                                                     {"Exif", TAG_DATE_TIME_DIGITIZED}};
    QByteArray out = block;
    for (const auto& [directory, tag] : wanted) {
        bool found = false;
        // Every entry with this directory and tag is written, not just the first.
        for (const Entry& e : layout.entries) {
            if (e.directory != directory || e.tag != tag) {
                continue;
            }
            // An entry that is not text, or that lies outside the block, has no room, so the write
            // fails.
            const qsizetype room = e.value_at >= 0 && e.type == TYPE_ASCII ? e.stored_size : 0;
            // The text needs one byte more for its NUL: 19 characters need 20 bytes.
            if (room < text.size() + 1) {
                return std::nullopt;
            }
            // Padding with NULs to the full room keeps the block's size, so every other offset
            // stays valid.
            out.replace(e.value_at, room, text.leftJustified(room, '\0'));
            found = true;
        }
        // A date tag absent from the layout fails the whole write, so no block comes back with
        // only some of the dates written.
        if (!found) {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace renamer::tiff
