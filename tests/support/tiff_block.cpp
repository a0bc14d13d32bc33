/*
 * Builds a little-endian TIFF byte block from directories of fields, and can wrap it in a JPEG
 * APP1 Exif segment. tiff_block_bytes works in two passes. The first pass fixes each directory's
 * offset and size. The second can then write pointers to directories, out-of-line values and
 * thumbnails before those bytes exist. An Exif directory with fields is appended after the chain
 * and linked from IFD0 by a pointer field. That pointer and the thumbnail offset fields start as
 * placeholders that the second pass fills in.
 */
#include "support/tiff_block.h"

#include <algorithm>

namespace test_support {

namespace {

constexpr quint16 TAG_EXIF_IFD = 0x8769;
constexpr quint16 TAG_THUMBNAIL_OFFSET = 0x0201;
constexpr quint16 TAG_THUMBNAIL_LENGTH = 0x0202;

// Takes a quint32 so that le32 can pass both halves; bits above the low 16 are dropped.
QByteArray le16(quint32 v) {
    QByteArray out;
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    return out;
}

QByteArray le32(quint32 v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

qint64 padded(qint64 size) {
    return size + (size % 2);  // values start on word boundaries
}

}  // namespace

TiffField TiffField::ascii(quint16 tag, const QByteArray& text) {
    // The count includes the NUL: "ab" gives count 3.
    const QByteArray data = text + QByteArray(1, '\0');
    return {tag, 2, static_cast<quint32>(data.size()), data};
}

TiffField TiffField::short_value(quint16 tag, quint16 value) {
    return {tag, 3, 1, le16(value)};
}

TiffField TiffField::longs(quint16 tag, const std::vector<quint32>& values) {
    QByteArray data;
    for (const quint32 v : values) {
        data += le32(v);
    }
    return {tag, 4, static_cast<quint32>(values.size()), data};
}

TiffField TiffField::undefined(quint16 tag, const QByteArray& bytes) {
    return {tag, 7, static_cast<quint32>(bytes.size()), bytes};
}

QByteArray tiff_block_bytes(const TiffBlock& block) {
    std::vector<TiffDirectory> dirs = block.chain;
    const bool has_exif = !block.exif.fields.empty();
    if (has_exif) {
        // Needs IFD0 in chain. The pointer is a placeholder 0, since the Exif directory's offset
        // is known only after the first pass.
        dirs[0].fields.push_back(TiffField::longs(TAG_EXIF_IFD, {0}));
        dirs.push_back(block.exif);
    }
    std::vector<qint64> at(dirs.size());
    std::vector<qint64> field_values(dirs.size(), 0);
    qint64 pos = 8;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        TiffDirectory& d = dirs[i];
        if (!d.thumbnail.isEmpty()) {
            d.fields.push_back(TiffField::longs(TAG_THUMBNAIL_OFFSET, {0}));
            d.fields.push_back(
                TiffField::longs(TAG_THUMBNAIL_LENGTH, {static_cast<quint32>(d.thumbnail.size())}));
        }
        // Readers expect the entries in tag order.
        std::stable_sort(d.fields.begin(), d.fields.end(),
                         [](const TiffField& a, const TiffField& b) { return a.tag < b.tag; });
        at[i] = pos;
        // A directory takes 2 bytes for its entry count, 12 per entry and 4 for its next pointer.
        // Values over 4 bytes follow, each padded to even length, then the padded thumbnail.
        // Example: 3 entries with one 10-byte value take 2 + 36 + 4 = 42 bytes, then 10 bytes of
        // values, so the next directory starts 52 bytes on.
        pos += 2 + 12 * static_cast<qint64>(d.fields.size()) + 4;
        for (const TiffField& f : d.fields) {
            if (f.data.size() > 4) {
                field_values[i] += padded(f.data.size());
            }
        }
        pos += field_values[i] + padded(d.thumbnail.size());
    }

    // "II" marks little-endian and 42 is the TIFF magic number. Then comes IFD0's offset, always 8
    // here, since the first pass started at 8.
    QByteArray out("II\x2a\0", 4);
    out += le32(static_cast<quint32>(at[0]));
    // chain counts only the caller's directories, so at[chain] is the appended Exif directory, and
    // no chain next-pointer reaches it.
    const std::size_t chain = block.chain.size();
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        const TiffDirectory& d = dirs[i];
        const qint64 values_at = at[i] + 2 + 12 * static_cast<qint64>(d.fields.size()) + 4;
        const qint64 thumbnail_at = values_at + field_values[i];
        QByteArray values;
        out += le16(static_cast<quint32>(d.fields.size()));
        for (const TiffField& f : d.fields) {
            QByteArray data = f.data;
            // Only IFD0's pointer is patched. An Exif-pointer tag in any other directory keeps the
            // data it was given.
            if (f.tag == TAG_EXIF_IFD && i == 0 && has_exif) {
                data = le32(static_cast<quint32>(at[chain]));
            } else if (f.tag == TAG_THUMBNAIL_OFFSET && !d.thumbnail.isEmpty()) {
                data = le32(static_cast<quint32>(thumbnail_at));
            }
            out += le16(f.tag) + le16(f.type) + le32(f.count);
            // Data of 4 bytes or fewer sits in the entry itself, left-justified and zero-filled.
            // Longer data goes after the entries, and the entry holds its offset.
            if (data.size() <= 4) {
                out += data.leftJustified(4, '\0');
            } else {
                out += le32(static_cast<quint32>(values_at + values.size()));
                values += data;
                if (values.size() % 2 != 0) {
                    values.append('\0');
                }
            }
        }
        qint64 next = 0;
        // Chain directories point at the next one. The last points back to chain_returns_to when
        // that is set, otherwise 0 ends the chain. The Exif directory, at index chain, always gets
        // 0.
        if (i + 1 < chain) {
            next = at[i + 1];
        } else if (i + 1 == chain && block.chain_returns_to >= 0) {
            next = at[static_cast<std::size_t>(block.chain_returns_to)];
        }
        out += le32(static_cast<quint32>(next));
        out += values;
        out += d.thumbnail;
        // Matches the padded thumbnail size counted in the first pass, so later offsets stay
        // right.
        if (d.thumbnail.size() % 2 != 0) {
            out.append('\0');
        }
    }
    return out;
}

QByteArray jpeg_with_tiff_block(const QByteArray& jpeg, const QByteArray& tiff) {
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The length field counts itself and the payload but not the marker: a 100-byte TIFF block
    // gives 6 + 100 + 2 = 108, stored big-endian.
    const qint64 length = payload.size() + 2;
    QByteArray segment("\xff\xe1", 2);
    segment.append(char((length >> 8) & 0xFF)).append(char(length & 0xFF));
    // The segment goes right after the 2-byte start-of-image marker.
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

}  // namespace test_support
