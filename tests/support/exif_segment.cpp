/*
 * Writes little-endian TIFF Exif blocks by hand. Entries are split into IFD0 and the Exif IFD,
 * every offset is computed up front from the entry counts, and values longer than four bytes go
 * into a data area after both directories. jpeg_with_exif wraps the block in an APP1 segment after
 * SOI; png_with_exif wraps it in an eXIf chunk after IHDR.
 */
#include "support/exif_segment.h"

#include <algorithm>

namespace test_support {

namespace {

// Little-endian, low byte first; put32 writes the low half before the high half.
void put16(QByteArray& out, quint32 v) {
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& out, quint32 v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Big-endian, as PNG chunk lengths and CRCs are stored.
void put32_big(QByteArray& out, quint32 v) {
    out.append(char(v >> 24)).append(char((v >> 16) & 0xFF));
    out.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
}

// The bitwise CRC-32 that PNG chunks carry, computed without a table. The expression 0u - (crc &
// 1u) is all ones when the low bit is set and zero otherwise, so the constant is XORed in only for
// odd values.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace

// The count includes the closing NUL: "2020" becomes 5 bytes of type 2 (ASCII).
ExifEntry ExifEntry::ascii(Directory directory, quint16 tag, const char* text) {
    QByteArray data(text);
    data.append('\0');
    return {directory, tag, 2, static_cast<quint32>(data.size()), data};
}

// One SHORT value, two bytes; exif_tiff pads it to the four-byte value field.
ExifEntry ExifEntry::short_value(Directory directory, quint16 tag, quint16 value) {
    QByteArray data;
    put16(data, value);
    return {directory, tag, 3, 1, data};
}

QByteArray exif_tiff(std::vector<ExifEntry> entries) {
    std::vector<ExifEntry> ifd0;
    std::vector<ExifEntry> exif;
    for (const ExifEntry& e : entries) {
        (e.directory == ExifEntry::ifd0 ? ifd0 : exif).push_back(e);
    }
    constexpr quint16 EXIF_IFD_POINTER = 0x8769;
    const quint32 ifd0_at = 8;
    // IFD0 gets one extra entry, the pointer to the Exif IFD, whenever any Exif entry exists; it
    // is counted here before it is added below.
    const quint32 ifd0_count = static_cast<quint32>(ifd0.size() + (exif.empty() ? 0 : 1));
    // The header takes 8 bytes, and each IFD takes a 2-byte count, 12 bytes per entry and a 4-byte
    // next offset. Two IFD0 entries plus the pointer give exif_at = 8 + 2 + 36 + 4 = 50; one Exif
    // entry then gives data_at = 50 + 2 + 12 + 4 = 68.
    const quint32 exif_at = ifd0_at + 2 + 12 * ifd0_count + 4;
    const quint32 data_at =
        exif_at + (exif.empty() ? 0 : 2 + 12 * static_cast<quint32>(exif.size()) + 4);
    if (!exif.empty()) {
        QByteArray pointer;
        put32(pointer, exif_at);
        // The pointer's value is the Exif IFD's offset, stored as one LONG (type 4).
        ifd0.push_back({ExifEntry::ifd0, EXIF_IFD_POINTER, 4, 1, pointer});
    }

    QByteArray out("II\x2a\0", 4);
    put32(out, ifd0_at);
    QByteArray data_area;
    const auto write_ifd = [&](std::vector<ExifEntry>& list) {
        // Readers expect the entries in tag order.
        std::sort(list.begin(), list.end(),
                  [](const ExifEntry& a, const ExifEntry& b) { return a.tag < b.tag; });
        put16(out, static_cast<quint32>(list.size()));
        for (const ExifEntry& e : list) {
            put16(out, e.tag);
            put16(out, e.type);
            put32(out, e.count);
            // Values of up to four bytes sit in the entry itself, padded with NULs; longer ones
            // get an offset into the data area, counted from data_at.
            if (e.data.size() <= 4) {
                out.append(e.data.leftJustified(4, '\0'));
            } else {
                put32(out, data_at + static_cast<quint32>(data_area.size()));
                data_area.append(e.data);
                if (data_area.size() % 2 != 0) {
                    data_area.append('\0');  // values start on word boundaries
                }
            }
        }
        put32(out, 0);  // no next directory
    };
    // IFD0 is written before the Exif IFD so that it ends exactly where exif_at predicts.
    write_ifd(ifd0);
    if (!exif.empty()) {
        write_ifd(exif);
    }
    return out + data_area;
}

// The APP1 length field counts the payload plus its own two bytes, stored big-endian; the segment
// goes right after SOI.
QByteArray jpeg_with_exif(const QByteArray& jpeg, const std::vector<ExifEntry>& entries) {
    const QByteArray payload = QByteArray("Exif\0\0", 6) + exif_tiff(entries);
    QByteArray segment("\xff\xe1", 2);
    segment.append(char(((payload.size() + 2) >> 8) & 0xFF))
        .append(char((payload.size() + 2) & 0xFF));
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

QByteArray png_with_exif(const QByteArray& png, const std::vector<ExifEntry>& entries) {
    // Signature (8 bytes), then IHDR: length, type, 13 bytes of data, CRC.
    constexpr qsizetype AFTER_IHDR = 8 + 4 + 4 + 13 + 4;
    // The CRC covers the chunk type and the data, while the length field counts only the data,
    // hence body.size() - 4. The chunk is inserted at byte 33, right after IHDR.
    const QByteArray body = QByteArray("eXIf") + exif_tiff(entries);
    QByteArray chunk;
    put32_big(chunk, static_cast<quint32>(body.size() - 4));
    chunk.append(body);
    put32_big(chunk, crc32(body));
    return png.left(AFTER_IHDR) + chunk + png.mid(AFTER_IHDR);
}

}  // namespace test_support
