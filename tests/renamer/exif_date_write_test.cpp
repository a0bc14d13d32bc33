/*
 * Checks that writing a capture date into a JPEG changes the three Exif date tags and nothing
 * else, or else throws base::Error and leaves the file byte for byte as it was. Each test builds a
 * photo in a QTemporaryDir and snapshots it through exiv2 and, where it can run, exiftool. It then
 * calls write_capture_datetime and compares the bytes outside the Exif segment, the other tags,
 * the thumbnail and the maker note with the snapshot. make_start supplies the ordinary starting
 * photos. hostile_tiff and hostile_photo assemble raw TIFF blocks, in layouts that readers handle
 * only in part, into the fixture's JPEG. Every case also checks that no other file is left in the
 * folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <exiv2/exiv2.hpp>

#include "base/error.h"
#include "exif_readback.h"
#include "renamer/capture_dt.h"
#include "renamer/exif_date_write.h"
#include "support/exif_photos.h"
#include "support/linux_tools.h"
#include "support/paths.h"
#include "support/photo_fixtures.h"
#include "support/processes.h"
#include "support/tiff_block.h"

#ifdef __linux__
#include <sys/xattr.h>
#endif

using namespace renamer;
using namespace test_support;

namespace {

// Carries a fraction of a second that NEW_TEXT leaves out, because Exif date text holds whole
// seconds only; TextDropsTheFraction pins that conversion.
const LocalDateTime NEW_DT = LocalDateTime::make(QDate(2024, 5, 6), 7, 8, 9, 123456);
const char* const NEW_TEXT = "2024:05:06 07:08:09";
// The only tags the writer may change; every other tag is compared before and after each write.
const char* const DATE_KEYS[] = {"Exif.Image.DateTime", "Exif.Photo.DateTimeOriginal",
                                 "Exif.Photo.DateTimeDigitized"};

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool exiftool_can_run() {
    return linux_tools_skip_reason(QStringLiteral("exiftool")).isEmpty();
}

// exiftool's view of every tag, without the file system, the three date tags and the
// thumbnail's offset (its bytes are compared on their own).
QJsonObject exiftool_tags_of(const QString& path) {
    // -j gives JSON, -a keeps duplicate tags, -G1 prefixes each key with its group such as IFD0 or
    // ExifIFD, -U includes unknown tags and -n leaves values unconverted, so a changed private tag
    // or a duplicated one shows in the comparison.
    const ProgramRun run =
        run_program(QStringLiteral("exiftool"),
                    {QStringLiteral("-j"), QStringLiteral("-a"), QStringLiteral("-G1"),
                     QStringLiteral("-U"), QStringLiteral("-n"), path});
    // exiftool prints an array with one object per file, and only one file is asked for.
    QJsonObject tags = QJsonDocument::fromJson(run.output.toUtf8()).array().at(0).toObject();
    // keys() returns a copy of the key list, so removing entries from tags inside this loop does
    // not disturb the iteration.
    for (const QString& key : tags.keys()) {
        if (key == QLatin1String("SourceFile") || key.startsWith(QLatin1String("System:")) ||
            key.startsWith(QLatin1String("ExifTool:")) || key == QLatin1String("IFD0:ModifyDate") ||
            key == QLatin1String("ExifIFD:DateTimeOriginal") ||
            key == QLatin1String("ExifIFD:CreateDate") ||
            key == QLatin1String("IFD1:ThumbnailOffset")) {
            tags.remove(key);
        }
    }
    return tags;
}

// Without warnings: a chain that loops is warned about before the write, not after it.
QByteArray exiftool_thumbnail_of(const QString& path) {
    return run_program(QStringLiteral("exiftool"),
                       {QStringLiteral("-q"), QStringLiteral("-q"), QStringLiteral("-b"),
                        QStringLiteral("-ThumbnailImage"), path})
        .output.toLatin1();
}

QByteArray exiftool_dates_of(const QString& path) {
    return exiftool_read(
        path, {QStringLiteral("-IFD0:ModifyDate"), QStringLiteral("-ExifIFD:DateTimeOriginal"),
               QStringLiteral("-ExifIFD:CreateDate")});
}

// The exif photo with an unknown maker's note, which must travel byte for byte. Written
// through memory: exiv2's narrow file names take the system code page on Windows.
void add_maker_note(const QString& path) {
    // The whole file is read into memory and later written back with write_bytes, so exiv2 never
    // opens the path itself.
    const QByteArray bytes = read_all(path);
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                                           static_cast<long>(bytes.size()));
    image->readMetadata();
    Exiv2::DataValue note(Exiv2::undefined);
    const std::string payload = "NOTE\x01\x02\x03\x04 maker private data \x7f\x00\x10";
    note.read(reinterpret_cast<const Exiv2::byte*>(payload.data()),
              static_cast<long>(payload.size()));
    image->exifData()["Exif.Photo.MakerNote"].setValue(&note);
    image->writeMetadata();
    // writeMetadata rewrote the image inside the memory io, so the io is rewound and read in full
    // to get the new file bytes.
    Exiv2::BasicIo& io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf out = io.read(static_cast<long>(io.size()));
    write_bytes(path,
                QByteArray(reinterpret_cast<const char*>(out.pData_), static_cast<int>(out.size_)));
}

// The five photos a date write starts from: a complete fixture, one without DateTimeDigitized so
// the write must add a tag, one with a maker note, one with no Exif segment, and one whose Exif
// segment cannot be parsed.
enum class Start { full, no_digitized, maker_note, no_exif, damaged_exif };

struct StartCase {
    // True only where the start holds tags worth keeping; for no_exif and damaged_exif the tag,
    // thumbnail and maker note comparisons are skipped.
    const char* name;
    Start start;
    bool keeps_other_tags;
};

void make_start(const QString& path, Start start) {
    switch (start) {
        case Start::full:
            write_exif_photo(path, QStringLiteral("full"));
            break;
        case Start::no_digitized:
            // The exif photo without CreateDate, made by exiftool (fixtures/README).
            write_bytes(
                path,
                read_all(source_dir() +
                         QStringLiteral("/tests/renamer/fixtures/exif_photo_no_create_date.jpg")));
            break;
        case Start::maker_note:
            write_exif_photo(path, QStringLiteral("maker"));
            add_maker_note(path);
            break;
        case Start::no_exif:
            write_marked_photo(path, 200, 100);
            break;
        // The braces give the local byte arrays their own scope inside the switch.
        case Start::damaged_exif: {
            // An Exif segment whose TIFF header points into nowhere.
            write_marked_photo(path, 120, 80);
            const QByteArray plain = read_all(path);
            QByteArray garbage("Exif\0\0MM\0\x2a\xff\xff\xff\xf0 broken", 26);
            QByteArray segment("\xff\xe1", 2);
            // A JPEG segment length counts its own two bytes but not the marker, so the high byte
            // is zero and the low byte is 26 + 2 = 28; the segment is placed right after the
            // two-byte start-of-image marker at the file's head.
            segment.append(char(0)).append(char(garbage.size() + 2)).append(garbage);
            write_bytes(path, plain.left(2) + segment + plain.mid(2));
            break;
        }
    }
}

class ExifDateWrite : public ::testing::TestWithParam<StartCase> {};

}  // namespace

TEST_P(ExifDateWrite, ChangesOnlyTheThreeDateTags) {
    const StartCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("写真.jpg"));
    make_start(path, c.start);
    ASSERT_FALSE(read_all(path).isEmpty());
    // Snapshot taken before any write; every later comparison is against these values.
    const QByteArray before = read_all(path);
    const auto tags_before = exiv2_other_tags(path);
    const QByteArray thumb_before = exiv2_thumbnail(path);
    const QByteArray note_before = exiv2_raw(path, "Exif.Photo.MakerNote");
    const bool exiftool = exiftool_can_run();
    // Without exiftool the independent checks are skipped, not failed.
    const QJsonObject exiftool_tags_before = exiftool ? exiftool_tags_of(path) : QJsonObject();
    const QByteArray exiftool_thumb_before = exiftool ? exiftool_thumbnail_of(path) : QByteArray();
    // Confirms the fixture really lacks the tag, so this case proves that the write adds one.
    if (c.start == Start::no_digitized) {
        EXPECT_EQ(exiv2_value(path, "Exif.Photo.DateTimeDigitized"), "");
    }

    // The single write under test; everything above is the snapshot, everything below the checks.
    write_capture_datetime(path, NEW_DT);

    const QByteArray after = read_all(path);
    for (const char* key : DATE_KEYS) {
        EXPECT_EQ(exiv2_value(path, key), NEW_TEXT) << key;
    }
    // The program's own reading of the capture date finds the new one, to the second.
    EXPECT_EQ(capture_time_or_latest(path), LocalDateTime::make(QDate(2024, 5, 6), 7, 8, 9));
    // Not a byte of the image or of any other segment differs.
    EXPECT_EQ(without_exif_segment(after), without_exif_segment(before));
    // The write leaves no temporary or backup file beside the photo.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("写真.jpg")});
    if (c.keeps_other_tags) {
        EXPECT_EQ(exiv2_other_tags(path), tags_before);
        EXPECT_EQ(exiv2_thumbnail(path), thumb_before);
        // The thumbnail still begins with the JPEG start-of-image marker, so the equality above
        // compared a real image and not two empty values.
        EXPECT_TRUE(thumb_before.startsWith("\xff\xd8"));
        EXPECT_EQ(exiv2_raw(path, "Exif.Photo.MakerNote"), note_before);
        // What the fixture was made with (fixtures/README), still there.
        const std::pair<const char*, const char*> kept[] = {
            {"Exif.Image.Make", "TestCam"},
            {"Exif.Image.Model", "Site One"},
            {"Exif.Image.ImageDescription", "site photo"},
            {"Exif.Image.Orientation", "6"},
            {"Exif.GPSInfo.GPSLatitudeRef", "N"},
            {"Exif.GPSInfo.GPSLongitudeRef", "E"}};
        for (const auto& [key, value] : kept) {
            EXPECT_EQ(exiv2_value(path, key), value) << key;
        }
    }
    if (c.start == Start::maker_note) {
        EXPECT_FALSE(note_before.isEmpty());
    }
    // The photo still decodes as an image after the write.
    EXPECT_FALSE(QImage(path).isNull());

    // exiftool's independent view, where it can run.
    if (exiftool) {
        // exiftool prints one value per line in the order the tags were asked for, so each of the
        // three lines must hold the new text.
        EXPECT_EQ(exiftool_dates_of(path),
                  QByteArray(NEW_TEXT) + '\n' + NEW_TEXT + '\n' + NEW_TEXT + '\n');
        if (c.keeps_other_tags) {
            EXPECT_EQ(exiftool_tags_of(path), exiftool_tags_before);
            EXPECT_EQ(exiftool_thumbnail_of(path), exiftool_thumb_before);
        }
    }
}

// The name generator uses each case's name instead of an index, so a failing instance reads, for
// example, as Starts/ExifDateWrite.ChangesOnlyTheThreeDateTags/maker_note.
INSTANTIATE_TEST_SUITE_P(Starts, ExifDateWrite,
                         ::testing::Values(StartCase{"full", Start::full, true},
                                           StartCase{"no_digitized", Start::no_digitized, true},
                                           StartCase{"maker_note", Start::maker_note, true},
                                           StartCase{"no_exif", Start::no_exif, false},
                                           StartCase{"damaged_exif", Start::damaged_exif, false}),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.name);
                         });

// When the Exif block cannot be read, the result holds the three new dates but no GPS or thumbnail
// tags for either exiv2 or exiftool.
TEST(ExifDateWrite, DamagedTagsFallBackToTheThreeTagsOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.jpg"));
    make_start(path, Start::damaged_exif);
    write_capture_datetime(path, NEW_DT);
    const auto tags = exiv2_other_tags(path);
    for (const auto& [key, value] : tags) {
        // rfind(prefix, 0) == 0 is a starts-with test on std::string.
        EXPECT_FALSE(key.rfind("Exif.GPSInfo.", 0) == 0 || key.rfind("Exif.Thumbnail.", 0) == 0)
            << key;
    }
    for (const char* key : DATE_KEYS) {
        EXPECT_EQ(exiv2_value(path, key), NEW_TEXT) << key;
    }
    if (exiftool_can_run()) {
        const QJsonObject exiftool_tags = exiftool_tags_of(path);
        for (const QString& key : exiftool_tags.keys()) {
            EXPECT_FALSE(key.startsWith(QLatin1String("GPS:")) ||
                         key.startsWith(QLatin1String("IFD1:")))
                << key.toStdString();
        }
    }
}

// A PNG under a .jpg name and a JPEG cut after 300 bytes must both throw and stay unchanged. A
// path that does not exist throws too and is not created, so exactly the two written files remain.
TEST(ExifDateWrite, RefusesWhatIsNoJpegAndLeavesItAsItWas) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("a.jpg"));
    write_half_transparent_png(png, 20, 20);
    const QString truncated = dir.filePath(QStringLiteral("b.jpg"));
    write_bytes(truncated, exif_photo_bytes(QStringLiteral("t")).left(300));
    for (const QString& path : {png, truncated}) {
        const QByteArray before = read_all(path);
        EXPECT_THROW(write_capture_datetime(path, NEW_DT), base::Error);
        EXPECT_EQ(read_all(path), before);
    }
    EXPECT_THROW(write_capture_datetime(dir.filePath(QStringLiteral("none.jpg")), NEW_DT),
                 base::Error);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A date write keeps who may read the photo and what the user attached to it; a photo the
// user made read-only is not written, and the failure names it and says why.
#ifndef _WIN32
namespace {

// The owner's, group's and others' permission bits; the "user" ones say what this process
// may do, and the superuser may write anything.
QFileDevice::Permissions stored_permissions(const QString& path) {
    return QFileInfo(path).permissions() &
           ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

}  // namespace
#endif

TEST(ExifDateWrite, KeepsThePhotosPermissionsAndRefusesAReadOnlyOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("私的.jpg"));
    write_exif_photo(path, QStringLiteral("private"));
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadUser | QFileDevice::WriteUser;
    ASSERT_TRUE(QFile::setPermissions(path, own));
#ifdef __linux__
    const QByteArray name = QFile::encodeName(path);
    // tagged is false where the file system refuses user extended attributes, and the attribute
    // check below then does not run.
    const bool tagged = ::setxattr(name.constData(), "user.site", "A", 1, 0) == 0;
#endif
    write_capture_datetime(path, NEW_DT);
    EXPECT_EQ(exiv2_value(path, "Exif.Photo.DateTimeOriginal"), NEW_TEXT);
#ifdef _WIN32
    // On Windows only the owner write bit carries meaning here, so the test checks that it
    // survives the write.
    EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
#else
    // The stored bits are exactly the owner read and write bits set above, so group and others
    // gained nothing from the write.
    EXPECT_EQ(stored_permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
#ifdef __linux__
    if (tagged) {
        char value[4] = {};
        EXPECT_EQ(::getxattr(name.constData(), "user.site", value, sizeof value), 1);
        EXPECT_EQ(value[0], 'A');
    }
#endif

    const QFileDevice::Permissions read_only = QFileDevice::ReadOwner | QFileDevice::ReadUser;
    ASSERT_TRUE(QFile::setPermissions(path, read_only));
    const QByteArray before = read_all(path);
    // The write must throw; reaching ADD_FAILURE means it went through.
    try {
        write_capture_datetime(path, LocalDateTime::make(QDate(2020, 1, 2), 3, 4, 5));
        ADD_FAILURE() << "a read-only photo was written";
    } catch (const base::Error& e) {
        // The message names the photo with native separators, as the user sees the path, and gives
        // the read-only setting as the reason.
        EXPECT_EQ(e.message(),
                  QStringLiteral("「%1」に書き込めません: 読み取り専用に設定されています")
                      .arg(QDir::toNativeSeparators(path)));
    }
    EXPECT_EQ(read_all(path), before);
#ifdef _WIN32
    // Windows knows read-only as an attribute of the file, which stays.
    EXPECT_FALSE(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
#else
    EXPECT_EQ(stored_permissions(path), QFileDevice::ReadOwner);
#endif
    // The refused write left no temporary file beside the photo.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // Write permission is restored before the temporary folder is removed; on Windows a read-only
    // file would not be deleted with its folder.
    QFile::setPermissions(path, own);
}

TEST(ExifDateWrite, TextDropsTheFraction) {
    EXPECT_EQ(exif_datetime_text(NEW_DT), QStringLiteral("2024:05:06 07:08:09"));
    // A year below 1000 is padded to four digits, as the fixed Exif date layout needs.
    EXPECT_EQ(exif_datetime_text(LocalDateTime::make(QDate(987, 1, 2), 0, 0, 0)),
              QStringLiteral("0987:01:02 00:00:00"));
}

// Photos that a careless reader gets wrong: each keeps every tag or is refused unchanged.
TEST(ExifDateWrite, HostileSegments) {
    QTemporaryDir dir;
    const QByteArray plain = exif_photo_bytes(QStringLiteral("hostile"));
    // 0xFFE1 is the APP1 marker that holds Exif. It cannot sit at position 0, where the
    // start-of-image marker lies, hence the strict check.
    const qsizetype exif_at = plain.indexOf(QByteArray("\xff\xe1", 2));
    ASSERT_GT(exif_at, 0);
    const QString reference = dir.filePath(QStringLiteral("reference.jpg"));
    write_bytes(reference, plain);
    const auto exiv2_before = exiv2_other_tags(reference);
    ASSERT_EQ(exiv2_before.count("Exif.GPSInfo.GPSLatitude"), 1u);
    const bool exiftool = exiftool_can_run();
    const QJsonObject tags_before = exiftool ? exiftool_tags_of(reference) : QJsonObject();

    // A fill byte before the marker is legal JPEG: the tags are read from the right place.
    const QString filled = dir.filePath(QStringLiteral("filled.jpg"));
    // One 0xFF fill byte goes just before the APP1 marker; the writer must still find the segment
    // and keep every tag.
    write_bytes(filled, plain.left(exif_at) + QByteArray(1, char(0xff)) + plain.mid(exif_at));
    write_capture_datetime(filled, NEW_DT);
    for (const char* key : DATE_KEYS) {
        EXPECT_EQ(exiv2_value(filled, key), NEW_TEXT) << key;
    }
    EXPECT_EQ(exiv2_other_tags(filled), exiv2_before);
    EXPECT_EQ(exiv2_thumbnail(filled), exiv2_thumbnail(reference));
    if (exiftool) {
        EXPECT_EQ(exiftool_dates_of(filled),
                  QByteArray(NEW_TEXT) + '\n' + NEW_TEXT + '\n' + NEW_TEXT + '\n');
        EXPECT_EQ(exiftool_tags_of(filled), tags_before);
    }

    // Two Exif segments: refused, the photo stays byte for byte.
    const qsizetype length = (static_cast<unsigned char>(plain[exif_at + 2]) << 8) |
                             static_cast<unsigned char>(plain[exif_at + 3]);
    const QByteArray segment = plain.mid(exif_at, length + 2);
    const QString doubled = dir.filePath(QStringLiteral("doubled.jpg"));
    // The same segment is placed twice in a row, so the photo carries two Exif segments.
    const QByteArray two = plain.left(exif_at) + segment + plain.mid(exif_at);
    write_bytes(doubled, two);
    EXPECT_THROW(write_capture_datetime(doubled, NEW_DT), base::Error);
    EXPECT_EQ(read_all(doubled), two);
}

// Photos whose Exif block a metadata library reads only in part: hundreds of private tags,
// a directory of more entries than exiv2 reads, a long chain of directories, a chain that
// returns to its start, large private values and maker notes. Each write either keeps
// every tag or is refused with the reason, the photo byte for byte as it was.
namespace {

using test_support::TiffBlock;
using test_support::TiffDirectory;
using test_support::TiffField;

enum class Shape {
    private_tags,
    over_256_entries,
    long_chain,
    looping_chain,
    private_blobs,
    full_segment,
    // Layouts a careless writer damages: IFD0 said to start inside the TIFF header, IFD0
    // entries of the undefined types 0 and 99, and the BigTIFF magic number, which the
    // writer cannot read but exiftool can.
    ifd0_in_header,
    type_0_entries,
    type_99_entries,
    big_tiff_magic
};

struct HostileCase {
    const char* name;
    Shape shape;
    bool adds_a_date;  // DateTimeDigitized missing: the block must grow
    bool kept;         // else refused
    bool exiv2_reads;  // exiv2 reads the photo's tags at all
};

// Bytes that look like a maker's private structure (offsets, counts, text), distinct per seed.
QByteArray private_bytes(int size, int seed) {
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i) {
        // Each byte mixes index and seed: with seed 1 it is 17 at i = 0 and 48 at i = 1, and the i
        // >> 8 term shifts the pattern every 256 bytes.
        bytes.append(char((i * 31 + seed * 17 + (i >> 8)) & 0xFF));
    }
    return bytes;
}

// Builds the TIFF block from IFD0 (maker, model, orientation and date), IFD1 with the thumbnail,
// and the Exif directory with the original date. shape then adds the hostile part, and
// maker_note_size is used only by full_segment.
QByteArray hostile_tiff(Shape shape, bool adds_a_date, const QByteArray& thumbnail,
                        int maker_note_size) {
    TiffBlock b;
    TiffDirectory ifd0;
    ifd0.fields = {TiffField::ascii(0x010F, "TestCam"), TiffField::ascii(0x0110, "Site One"),
                   TiffField::short_value(0x0112, 6), TiffField::ascii(0x0132, EXIF_PHOTO_DATE)};
    TiffDirectory ifd1;
    ifd1.fields = {TiffField::short_value(0x0103, 6)};
    ifd1.thumbnail = thumbnail;
    b.exif.fields = {TiffField::ascii(0x9003, EXIF_PHOTO_DATE),
                     TiffField::undefined(0x9000, "0232")};
    if (!adds_a_date) {
        // The digitized date is left out when adds_a_date is set, so the write has to insert a tag
        // and grow the block.
        b.exif.fields.push_back(TiffField::ascii(0x9004, EXIF_PHOTO_DATE));
    }
    switch (shape) {
        case Shape::private_tags:
            // 150 unknown tags in each directory, of every kind of value.
            for (int i = 0; i < 150; ++i) {
                const quint16 tag = static_cast<quint16>(0xC800 + i);
                // The three kinds of value rotate with i, fifty tags each. The 150 tags in IFD0
                // plus the 150 in the Exif directory put over 300 tags in the photo, which the
                // test checks.
                if (i % 3 == 0) {
                    ifd0.fields.push_back(
                        TiffField::ascii(tag, "private " + QByteArray::number(i)));
                } else if (i % 3 == 1) {
                    ifd0.fields.push_back(TiffField::longs(
                        tag, {quint32(i), quint32(i * 1000), quint32(0xDEAD0000 + i)}));
                } else {
                    ifd0.fields.push_back(TiffField::undefined(tag, private_bytes(10 + i % 7, i)));
                }
                b.exif.fields.push_back(
                    TiffField::undefined(static_cast<quint16>(0xE000 + i), private_bytes(6, i)));
            }
            break;
        case Shape::over_256_entries:
            for (int i = 0; i < 300; ++i) {
                ifd0.fields.push_back(
                    TiffField::longs(static_cast<quint16>(0xC800 + i), {quint32(i), quint32(7)}));
            }
            break;
        case Shape::long_chain:
        case Shape::looping_chain:
        case Shape::ifd0_in_header:
        case Shape::big_tiff_magic:
            break;
        case Shape::type_0_entries:
        case Shape::type_99_entries: {
            const quint16 type = shape == Shape::type_0_entries ? 0 : 99;
            // Before the date, so that a reader that stops at them never sees it.
            ifd0.fields.insert(
                ifd0.fields.begin() + 2,
                TiffField{0x0131, type, 20, QByteArray("hostile software\0\0\0\0", 20)});
            // A second entry of the same type at the end of IFD0, after the date.
            ifd0.fields.push_back(TiffField{0xC6F0, type, 1, QByteArray("\x01\x02\x03\x04", 4)});
            // And the date itself of that type: written as it lies, no reader would see it.
            ifd0.fields[4].type = type;
            break;
        }
        case Shape::private_blobs:
            b.exif.fields.push_back(TiffField::undefined(0x927C, private_bytes(12000, 1)));
            for (int i = 0; i < 3; ++i) {
                ifd0.fields.push_back(TiffField::undefined(static_cast<quint16>(0xC500 + i),
                                                           private_bytes(5000, 2 + i)));
            }
            break;
        case Shape::full_segment:
            // The segment filled to its last bytes: a tag more does not fit.
            b.exif.fields.push_back(
                TiffField::undefined(0x9286, QByteArray("ASCII\0\0\0", 8) + QByteArray(6000, 'c')));
            b.exif.fields.push_back(
                TiffField::undefined(0x927C, private_bytes(maker_note_size, 1)));
            for (int i = 0; i < 6; ++i) {
                ifd0.fields.push_back(TiffField::undefined(static_cast<quint16>(0xC500 + i),
                                                           private_bytes(5000, 2 + i)));
            }
            break;
    }
    b.chain = {ifd0, ifd1};
    if (shape == Shape::long_chain) {
        // Ten more directories after IFD0 and IFD1, so the chain holds twelve.
        for (int i = 2; i < 12; ++i) {
            TiffDirectory d;
            d.fields = {TiffField::longs(0x0100, {quint32(100 * i)}),
                        TiffField::longs(0x0101, {quint32(50 * i)}),
                        TiffField::ascii(0xC7A0, "page " + QByteArray::number(i))};
            b.chain.push_back(d);
        }
    }
    if (shape == Shape::looping_chain) {
        b.chain_returns_to = 0;
    }
    QByteArray bytes = test_support::tiff_block_bytes(b);
    if (shape == Shape::ifd0_in_header) {
        bytes[4] = 4;  // IFD0 "at" its own offset field: four entries made of header and IFD0
        bytes[5] = bytes[6] = bytes[7] = 0;
    } else if (shape == Shape::big_tiff_magic) {
        // Byte 2 holds the TIFF magic number 42, which becomes 43, the BigTIFF value.
        bytes[2] = 43;
    }
    return bytes;
}

QByteArray hostile_photo(Shape shape, bool adds_a_date, const QByteArray& thumbnail) {
    QByteArray tiff = hostile_tiff(shape, adds_a_date, thumbnail, 30000);
    if (shape == Shape::full_segment) {
        // The maker note grown until the block fills the segment (values stay word-aligned).
        const int room = static_cast<int>(65533 - 6 - tiff.size()) & ~1;
        tiff = hostile_tiff(shape, adds_a_date, thumbnail, 30000 + room);
    }
    // The fixture's own Exif segment is removed first, so the photo carries only the hostile
    // block.
    return test_support::jpeg_with_tiff_block(
        without_exif_segment(exif_photo_bytes(QStringLiteral("hostile"))), tiff);
}

// Returns the first APP1 segment with its marker and length bytes; the caller must pass a JPEG
// that has one.
QByteArray exif_segment_of(const QByteArray& jpeg) {
    const qsizetype at = jpeg.indexOf(QByteArray("\xff\xe1", 2));
    const int length =
        (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
    return jpeg.mid(at, length + 2);
}

class HostileExif : public ::testing::TestWithParam<HostileCase> {};

}  // namespace

TEST_P(HostileExif, KeepsEveryTagOrRefusesUnchanged) {
    const HostileCase c = GetParam();
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.jpg"));
    // The thumbnail is taken from a normal fixture, and the source is removed so the folder later
    // holds only the photo under test.
    write_exif_photo(source, QStringLiteral("thumbnail"));
    const QByteArray thumbnail = exiv2_thumbnail(source);
    ASSERT_TRUE(thumbnail.startsWith("\xff\xd8"));
    QFile::remove(source);

    const QString path = dir.filePath(QStringLiteral("写真.jpg"));
    const QByteArray before = hostile_photo(c.shape, c.adds_a_date, thumbnail);
    // The built segment must fit one JPEG segment: the marker plus at most 65535 length-counted
    // bytes.
    ASSERT_LE(exif_segment_of(before).size(), 65535 + 2);
    write_bytes(path, before);
    const auto tags_before = exiv2_other_tags(path);
    // What exiv2 reads of the photo: everything the fixture holds, or nothing at all.
    EXPECT_EQ(tags_before.count("Exif.Image.Make") == 1, c.exiv2_reads);
    if (c.shape == Shape::private_tags) {
        EXPECT_GT(tags_before.size(), 300u);
    }
    const bool exiftool = exiftool_can_run();
    const QJsonObject exiftool_before = exiftool ? exiftool_tags_of(path) : QJsonObject();
    const QByteArray exiftool_thumb_before = exiftool ? exiftool_thumbnail_of(path) : QByteArray();

    // For refused cases the error must carry the not-written message, the bytes stay as built and
    // no other file appears.
    if (!c.kept) {
        try {
            write_capture_datetime(path, NEW_DT);
            ADD_FAILURE() << "the write was not refused";
        } catch (const base::Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("日時を書き込みませんでした")))
                << e.message().toStdString();
        }
        EXPECT_EQ(read_all(path), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("写真.jpg")});
        return;
    }

    write_capture_datetime(path, NEW_DT);
    const QByteArray after = read_all(path);
    // In every kept case the file is unchanged outside its Exif segment.
    EXPECT_EQ(without_exif_segment(after), without_exif_segment(before));
    // Where no tag is added and no entry has type 0 or 99, the dates must be overwritten in place,
    // so the segment is compared byte for byte; the other cases rely on the reader checks below.
    if (!c.adds_a_date && c.shape != Shape::type_0_entries && c.shape != Shape::type_99_entries) {
        // The texts overwritten where they lay, not another byte of the block changed.
        QByteArray expected = exif_segment_of(before);
        expected.replace(QByteArray(EXIF_PHOTO_DATE), QByteArray(NEW_TEXT));
        EXPECT_EQ(exif_segment_of(after), expected);
    }
    // Where exiv2 cannot read the photo at all, only exiftool's view checks the result.
    if (c.exiv2_reads) {
        for (const char* key : DATE_KEYS) {
            EXPECT_EQ(exiv2_value(path, key), NEW_TEXT) << key;
        }
        EXPECT_EQ(exiv2_other_tags(path), tags_before);
        EXPECT_EQ(exiv2_thumbnail(path), thumbnail);
    }
    if (exiftool) {
        EXPECT_EQ(exiftool_dates_of(path),
                  QByteArray(NEW_TEXT) + '\n' + NEW_TEXT + '\n' + NEW_TEXT + '\n');
        EXPECT_EQ(exiftool_tags_of(path), exiftool_before);
        EXPECT_EQ(exiftool_thumbnail_of(path), exiftool_thumb_before);
    }
}

// Seventeen cases, six of them refused. Four refusals need the block to grow: the 300-entry
// directory, the long chain, the full segment and the type 99 entries, each while adding a date.
// The other two are the IFD0-in-header and BigTIFF-magic layouts, which exiv2 does not read
// either.
INSTANTIATE_TEST_SUITE_P(
    Shapes, HostileExif,
    ::testing::Values(
        HostileCase{"private_tags", Shape::private_tags, false, true, true},
        HostileCase{"private_tags_adding_a_date", Shape::private_tags, true, true, true},
        HostileCase{"over_256_entries", Shape::over_256_entries, false, true, false},
        HostileCase{"over_256_entries_adding_a_date", Shape::over_256_entries, true, false, false},
        HostileCase{"long_chain", Shape::long_chain, false, true, true},
        HostileCase{"long_chain_adding_a_date", Shape::long_chain, true, false, true},
        HostileCase{"looping_chain", Shape::looping_chain, false, true, true},
        HostileCase{"looping_chain_adding_a_date", Shape::looping_chain, true, true, true},
        HostileCase{"private_blobs", Shape::private_blobs, false, true, true},
        HostileCase{"private_blobs_adding_a_date", Shape::private_blobs, true, true, true},
        HostileCase{"full_segment", Shape::full_segment, false, true, true},
        HostileCase{"full_segment_adding_a_date", Shape::full_segment, true, false, true},
        HostileCase{"ifd0_in_header", Shape::ifd0_in_header, false, false, false},
        HostileCase{"type_0_entries", Shape::type_0_entries, false, true, true},
        HostileCase{"type_99_entries", Shape::type_99_entries, false, true, true},
        HostileCase{"type_99_entries_adding_a_date", Shape::type_99_entries, true, false, true},
        HostileCase{"big_tiff_magic", Shape::big_tiff_magic, false, false, false}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });
