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
#include "renamer/exif_date_write.h"
#include "support/exif_photos.h"
#include "support/linux_tools.h"
#include "support/photo_fixtures.h"
#include "support/processes.h"

using namespace renamer;
using namespace test_support;

namespace {

const LocalDateTime NEW_DT = LocalDateTime::make(QDate(2024, 5, 6), 7, 8, 9, 123456);
const char* const NEW_TEXT = "2024:05:06 07:08:09";

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// exiftool's view of every tag, without the file system, the three date tags and the
// thumbnail's offset (its bytes are compared on their own).
QJsonObject tags_of(const QString& path) {
    const ProgramRun run =
        run_program(QStringLiteral("exiftool"),
                    {QStringLiteral("-j"), QStringLiteral("-a"), QStringLiteral("-G1"),
                     QStringLiteral("-U"), QStringLiteral("-n"), path});
    QJsonObject tags = QJsonDocument::fromJson(run.output.toUtf8()).array().at(0).toObject();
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

QByteArray thumbnail_of(const QString& path) {
    return run_program(QStringLiteral("exiftool"),
                       {QStringLiteral("-b"), QStringLiteral("-ThumbnailImage"), path})
        .output.toLatin1();
}

QByteArray dates_of(const QString& path) {
    return exiftool_read(
        path, {QStringLiteral("-IFD0:ModifyDate"), QStringLiteral("-ExifIFD:DateTimeOriginal"),
               QStringLiteral("-ExifIFD:CreateDate")});
}

QByteArray maker_note_of(const QString& path) {
    const QByteArray bytes = read_all(path);
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                                           static_cast<long>(bytes.size()));
    image->readMetadata();
    const auto it = image->exifData().findKey(Exiv2::ExifKey("Exif.Photo.MakerNote"));
    if (it == image->exifData().end()) {
        return {};
    }
    Exiv2::DataBuf buf(it->size());
    it->copy(buf.pData_, Exiv2::invalidByteOrder);
    return QByteArray(reinterpret_cast<const char*>(buf.pData_), buf.size_);
}

// The exif photo with an unknown maker's note, which must travel byte for byte.
void add_maker_note(const QString& path) {
    const std::string narrow = QFile::encodeName(path).toStdString();
    auto image = Exiv2::ImageFactory::open(narrow);
    image->readMetadata();
    Exiv2::DataValue note(Exiv2::undefined);
    const std::string payload = "NOTE\x01\x02\x03\x04 maker private data \x7f\x00\x10";
    note.read(reinterpret_cast<const Exiv2::byte*>(payload.data()),
              static_cast<long>(payload.size()));
    image->exifData()["Exif.Photo.MakerNote"].setValue(&note);
    image->writeMetadata();
}

enum class Start { full, no_digitized, maker_note, no_exif, damaged_exif };

struct StartCase {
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
            write_exif_photo(path, QStringLiteral("no digitized"));
            ASSERT_TRUE(exiftool_write({{path, {QStringLiteral("-ExifIFD:CreateDate=")}}}));
            break;
        case Start::maker_note:
            write_exif_photo(path, QStringLiteral("maker"));
            add_maker_note(path);
            break;
        case Start::no_exif:
            write_marked_photo(path, 200, 100);
            break;
        case Start::damaged_exif: {
            // An Exif segment whose TIFF header points into nowhere.
            write_marked_photo(path, 120, 80);
            const QByteArray plain = read_all(path);
            QByteArray garbage("Exif\0\0MM\0\x2a\xff\xff\xff\xf0 broken", 26);
            QByteArray segment("\xff\xe1", 2);
            segment.append(char(0)).append(char(garbage.size() + 2)).append(garbage);
            write_bytes(path, plain.left(2) + segment + plain.mid(2));
            break;
        }
    }
}

class ExifDateWrite : public ::testing::TestWithParam<StartCase> {};

}  // namespace

TEST_P(ExifDateWrite, ChangesOnlyTheThreeDateTags) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("exiftool (the independent reader)"));
    const StartCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("写真.jpg"));
    make_start(path, c.start);
    const QByteArray before = read_all(path);
    const QJsonObject tags_before = tags_of(path);
    const QByteArray thumb_before = thumbnail_of(path);
    const QByteArray note_before = c.keeps_other_tags ? maker_note_of(path) : QByteArray();

    write_capture_datetime(path, NEW_DT);

    const QByteArray after = read_all(path);
    EXPECT_EQ(dates_of(path), QByteArray(NEW_TEXT) + '\n' + NEW_TEXT + '\n' + NEW_TEXT + '\n');
    // Not a byte of the image or of any other segment differs.
    EXPECT_EQ(without_exif_segment(after), without_exif_segment(before));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("写真.jpg")});
    if (c.keeps_other_tags) {
        EXPECT_EQ(tags_of(path), tags_before);
        EXPECT_EQ(thumbnail_of(path), thumb_before);
        EXPECT_FALSE(thumb_before.isEmpty());
        EXPECT_EQ(maker_note_of(path), note_before);
    }
    if (c.start == Start::maker_note) {
        EXPECT_FALSE(note_before.isEmpty());
    }
    EXPECT_FALSE(QImage(path).isNull());
}

INSTANTIATE_TEST_SUITE_P(Starts, ExifDateWrite,
                         ::testing::Values(StartCase{"full", Start::full, true},
                                           StartCase{"no_digitized", Start::no_digitized, true},
                                           StartCase{"maker_note", Start::maker_note, true},
                                           StartCase{"no_exif", Start::no_exif, false},
                                           StartCase{"damaged_exif", Start::damaged_exif, false}),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ExifDateWrite, DamagedTagsFallBackToTheThreeTagsOnly) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("exiftool (the independent reader)"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.jpg"));
    make_start(path, Start::damaged_exif);
    write_capture_datetime(path, NEW_DT);
    const QJsonObject tags = tags_of(path);
    for (const QString& key : tags.keys()) {
        EXPECT_FALSE(key.startsWith(QLatin1String("GPS:")) ||
                     key.startsWith(QLatin1String("IFD1:")))
            << key.toStdString();
    }
}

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

TEST(ExifDateWrite, TextDropsTheFraction) {
    EXPECT_EQ(exif_datetime_text(NEW_DT), QStringLiteral("2024:05:06 07:08:09"));
    EXPECT_EQ(exif_datetime_text(LocalDateTime::make(QDate(987, 1, 2), 0, 0, 0)),
              QStringLiteral("0987:01:02 00:00:00"));
}

// Photos that a careless reader gets wrong: each keeps every tag or is refused unchanged.
TEST(ExifDateWrite, HostileSegments) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("exiftool (the independent reader)"));
    QTemporaryDir dir;
    const QByteArray plain = exif_photo_bytes(QStringLiteral("hostile"));
    const qsizetype exif_at = plain.indexOf(QByteArray("\xff\xe1", 2));
    ASSERT_GT(exif_at, 0);
    const QString reference = dir.filePath(QStringLiteral("reference.jpg"));
    write_bytes(reference, plain);
    const QJsonObject tags_before = tags_of(reference);

    // A fill byte before the marker is legal JPEG: the tags are read from the right place.
    const QString filled = dir.filePath(QStringLiteral("filled.jpg"));
    write_bytes(filled, plain.left(exif_at) + QByteArray(1, char(0xff)) + plain.mid(exif_at));
    write_capture_datetime(filled, NEW_DT);
    EXPECT_EQ(dates_of(filled), QByteArray(NEW_TEXT) + '\n' + NEW_TEXT + '\n' + NEW_TEXT + '\n');
    QJsonObject tags_after = tags_of(filled);
    for (const QString& key : tags_before.keys()) {
        if (key.startsWith(QLatin1String("GPS:")) || key.contains(QLatin1String("Make")) ||
            key.contains(QLatin1String("Orientation")) || key.startsWith(QLatin1String("IFD1:"))) {
            EXPECT_EQ(tags_after.value(key), tags_before.value(key)) << key.toStdString();
        }
    }

    // Two Exif segments: refused, the photo stays byte for byte.
    const qsizetype length = (static_cast<unsigned char>(plain[exif_at + 2]) << 8) |
                             static_cast<unsigned char>(plain[exif_at + 3]);
    const QByteArray segment = plain.mid(exif_at, length + 2);
    const QString doubled = dir.filePath(QStringLiteral("doubled.jpg"));
    const QByteArray two = plain.left(exif_at) + segment + plain.mid(exif_at);
    write_bytes(doubled, two);
    EXPECT_THROW(write_capture_datetime(doubled, NEW_DT), base::Error);
    EXPECT_EQ(read_all(doubled), two);
}
