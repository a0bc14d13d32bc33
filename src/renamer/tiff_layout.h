#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

// The TIFF structure of an Exif block read byte by byte, apart from the metadata library.
// exiv2 skips a directory of more than 256 entries, the chain beyond IFD1 and, when a block
// grows too large, its large tags; this reading sees all of them, so a date write can prove
// that the block it writes keeps every entry the photo had.
namespace renamer::tiff {

inline constexpr quint16 TAG_DATE_TIME = 0x0132;
inline constexpr quint16 TAG_DATE_TIME_ORIGINAL = 0x9003;
inline constexpr quint16 TAG_DATE_TIME_DIGITIZED = 0x9004;
inline constexpr quint16 TAG_MAKER_NOTE = 0x927C;

struct Entry {
    // "IFD0", "IFD1", … along the chain; "Exif", "GPS", "Interop" for the directories
    // pointed at.
    QByteArray directory;
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    // What two blocks must agree on: the value's bytes, for a thumbnail the bytes it points
    // at, for a pointer to a directory nothing (the directory's entries count instead),
    // for a text the text without its closing NULs.
    QByteArray value;
    // Where the value's bytes lie in the block; -1 when they lie outside it (a damaged
    // entry, which no reader can give back and no write can keep).
    qsizetype value_at = -1;
    qsizetype stored_size = 0;  // how many bytes lie there
};

struct Layout {
    bool big_endian = false;
    std::vector<Entry> entries;  // every directory's, in the order read
};

// Every directory reachable from the header: the chain from IFD0 (ending where it would
// return to a directory already read) and the Exif, GPS and interoperability directories
// wherever they are pointed at. nullopt when the header or IFD0 cannot be read.
std::optional<Layout> read_layout(const QByteArray& block);

// The readable entries of before that after lacks or holds with another value, leaving
// out those `ignore` names.
std::vector<Entry> lost_entries(const Layout& before, const Layout& after,
                                const std::function<bool(const Entry&)>& ignore);

// The block with the three date texts overwritten where they lie, every other byte as it
// was; nullopt unless each of DateTime (IFD0), DateTimeOriginal and DateTimeDigitized
// (Exif) is there as text with room for the 19 characters and their NUL.
std::optional<QByteArray> dates_written_in_place(const QByteArray& block, const Layout& layout,
                                                 const QByteArray& text);

}  // namespace renamer::tiff
