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

using namespace renamer;
using namespace test_support;

namespace {

const LocalDateTime NEW_DT = LocalDateTime::make(QDate(2024, 5, 6), 7, 8, 9, 123456);
const char* const NEW_TEXT = "2024:05:06 07:08:09";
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

QByteArray exiftool_thumbnail_of(const QString& path) {
    return run_program(QStringLiteral("exiftool"),
                       {QStringLiteral("-b"), QStringLiteral("-ThumbnailImage"), path})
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
    Exiv2::BasicIo& io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf out = io.read(static_cast<long>(io.size()));
    write_bytes(path,
                QByteArray(reinterpret_cast<const char*>(out.pData_), static_cast<int>(out.size_)));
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
    const StartCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("写真.jpg"));
    make_start(path, c.start);
    ASSERT_FALSE(read_all(path).isEmpty());
    const QByteArray before = read_all(path);
    const auto tags_before = exiv2_other_tags(path);
    const QByteArray thumb_before = exiv2_thumbnail(path);
    const QByteArray note_before = exiv2_raw(path, "Exif.Photo.MakerNote");
    const bool exiftool = exiftool_can_run();
    const QJsonObject exiftool_tags_before = exiftool ? exiftool_tags_of(path) : QJsonObject();
    const QByteArray exiftool_thumb_before = exiftool ? exiftool_thumbnail_of(path) : QByteArray();
    if (c.start == Start::no_digitized) {
        EXPECT_EQ(exiv2_value(path, "Exif.Photo.DateTimeDigitized"), "");
    }

    write_capture_datetime(path, NEW_DT);

    const QByteArray after = read_all(path);
    for (const char* key : DATE_KEYS) {
        EXPECT_EQ(exiv2_value(path, key), NEW_TEXT) << key;
    }
    // The program's own reading of the capture date finds the new one, to the second.
    EXPECT_EQ(capture_datetime(path), LocalDateTime::make(QDate(2024, 5, 6), 7, 8, 9));
    // Not a byte of the image or of any other segment differs.
    EXPECT_EQ(without_exif_segment(after), without_exif_segment(before));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("写真.jpg")});
    if (c.keeps_other_tags) {
        EXPECT_EQ(exiv2_other_tags(path), tags_before);
        EXPECT_EQ(exiv2_thumbnail(path), thumb_before);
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
    EXPECT_FALSE(QImage(path).isNull());

    // exiftool's independent view, where it can run.
    if (exiftool) {
        EXPECT_EQ(exiftool_dates_of(path),
                  QByteArray(NEW_TEXT) + '\n' + NEW_TEXT + '\n' + NEW_TEXT + '\n');
        if (c.keeps_other_tags) {
            EXPECT_EQ(exiftool_tags_of(path), exiftool_tags_before);
            EXPECT_EQ(exiftool_thumbnail_of(path), exiftool_thumb_before);
        }
    }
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
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.jpg"));
    make_start(path, Start::damaged_exif);
    write_capture_datetime(path, NEW_DT);
    const auto tags = exiv2_other_tags(path);
    for (const auto& [key, value] : tags) {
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
