#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <vector>

// Exif blocks of any shape written byte by byte (little-endian): chains of directories of
// any length, a chain that returns to an earlier directory, directories of hundreds of
// entries, large private values. For the photos that metadata libraries read only in part.
namespace test_support {

struct TiffField {
    quint16 tag = 0;
    quint16 type = 0;  // 2 ASCII, 3 SHORT, 4 LONG, 7 UNDEFINED
    quint32 count = 0;
    QByteArray data;  // little-endian, count values

    static TiffField ascii(quint16 tag, const QByteArray& text);  // with its closing NUL
    static TiffField short_value(quint16 tag, quint16 value);
    static TiffField longs(quint16 tag, const std::vector<quint32>& values);
    static TiffField undefined(quint16 tag, const QByteArray& bytes);
};

struct TiffDirectory {
    std::vector<TiffField> fields;
    QByteArray thumbnail;  // a JPEG the directory points at (JPEGInterchangeFormat)
};

struct TiffBlock {
    std::vector<TiffDirectory> chain;  // IFD0, IFD1, …
    TiffDirectory exif;                // pointed at from IFD0 when it has fields
    int chain_returns_to = -1;         // the last directory's next pointer, when ≥ 0
};

QByteArray tiff_block_bytes(const TiffBlock& block);
// jpeg (without an Exif segment) with one holding tiff right after its start marker.
QByteArray jpeg_with_tiff_block(const QByteArray& jpeg, const QByteArray& tiff);

}  // namespace test_support
