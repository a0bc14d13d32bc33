/*
 * Checks that capture_datetime takes a picture's capture time from its Exif date tags, and falls
 * back to the file's modification time when no tag gives a valid date. It also checks that
 * exif_capture_datetime returns a value only when a tag did. SetUpTestSuite writes every fixture
 * once into one shared temporary folder: a small marked photo, with an Exif block spliced in
 * whenever the case lists entries. Afterwards it stamps every file with FILE_TIME, so a fallback
 * can be recognised. Separate tests check the hand-built Exif block against an independent reader,
 * and check that a missing file raises an error naming its path.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "core/capture_time.h"
#include "base/error.h"
#include "support/exif_segment.h"
#include "support/linux_tools.h"
#include "support/photo_fixtures.h"

using namespace photobook_core;

namespace {

// Modification time given to every fixture, so that falling back to it is visible.
const QDateTime FILE_TIME(QDate(2015, 6, 7), QTime(8, 9, 10));

// Describes one fixture: its file name in the shared folder, the Exif entries spliced into it, and
// the date the reader must return.
struct CaptureCase {
    const char* file;
    std::vector<test_support::ExifEntry> exif;  // the texts exactly as given
    QDateTime expected;                         // FILE_TIME where no tag gives a date
};

using test_support::ExifEntry;
// The four helpers fix each entry's directory and tag. They make DateTime in IFD0,
// DateTimeOriginal and DateTimeDigitized in the Exif directory, and a DateTimeOriginal placed in
// IFD0.
ExifEntry modify_date(const char* text) {
    return ExifEntry::ascii(ExifEntry::ifd0, test_support::TAG_DATE_TIME, text);
}
ExifEntry original(const char* text) {
    return ExifEntry::ascii(ExifEntry::exif_ifd, test_support::TAG_DATE_TIME_ORIGINAL, text);
}
ExifEntry create_date(const char* text) {
    return ExifEntry::ascii(ExifEntry::exif_ifd, test_support::TAG_DATE_TIME_DIGITIZED, text);
}
ExifEntry ifd0_original(const char* text) {
    return ExifEntry::ascii(ExifEntry::ifd0, test_support::TAG_DATE_TIME_ORIGINAL, text);
}

// The expected results trace a priority: original, then digitized, then the IFD0 date, each taken
// only if it parses to a real date. In zero_original_bad_digitized, 0000:00:00 is rejected and
// 2022:02:30 is not a date, so 2017:05:06 07:08:09 wins. In none_valid, hour 24 and month 13 are
// rejected as well, so the result is FILE_TIME.
std::vector<CaptureCase> cases() {
    const QDateTime t1(QDate(2021, 3, 4), QTime(5, 6, 7));
    // Some flexibility is allowed: single-digit fields, dashes throughout and surrounding spaces
    // all still read as 2021-03-04 05:06:07. Trailing text, a two-digit year and mixed separators
    // are rejected, so those cases fall through to the IFD0 date.
    return {
        {"ifd0_only.jpg", {modify_date("2021:03:04 05:06:07")}, t1},
        {"all_three.jpg",
         {original("2020:01:02 03:04:05"), create_date("2019:01:01 00:00:00"),
          modify_date("2018:01:01 00:00:00")},
         QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))},
        {"zero_original.jpg",
         {original("0000:00:00 00:00:00"), create_date("2022:02:03 04:05:06"),
          modify_date("2018:01:01 00:00:00")},
         QDateTime(QDate(2022, 2, 3), QTime(4, 5, 6))},
        {"zero_original_bad_digitized.jpg",
         {original("0000:00:00 00:00:00"), create_date("2022:02:30 10:00:00"),
          modify_date("2017:05:06 07:08:09")},
         QDateTime(QDate(2017, 5, 6), QTime(7, 8, 9))},
        {"none_valid.jpg",
         {original("0000:00:00 00:00:00"), create_date("2021:03:04 24:00:00"),
          modify_date("2017:13:01 00:00:00")},
         FILE_TIME},
        {"short_fields.jpg", {original("2021:3:4 5:6:7")}, t1},
        {"dashes.jpg", {original("2021-03-04 05:06:07")}, t1},
        {"padded.jpg", {original("  2021:03:04 05:06:07 ")}, t1},
        {"trailing_text.jpg",
         {original("2020:01:02 03:04:05 JST"), create_date("20:01:02 03:04:05"),
          modify_date("2021:03:04 05:06:07")},
         t1},
        {"mixed_separators.jpg",
         {original("2020:01-02 03:04:05"), modify_date("2021:03:04 05:06:07")},
         t1},
        // The Exif directory's value counts over IFD0's for the same tag.
        {"exif_over_ifd0.jpg",
         {ifd0_original("2011:01:01 01:01:01"), original("2021:03:04 05:06:07")},
         t1},
        {"original_in_ifd0.jpg",
         {ifd0_original("2021:03:04 05:06:07"), modify_date("2011:01:01 01:01:01")},
         t1},
        {"no_exif.jpg", {}, FILE_TIME},
        {"no_exif.png", {}, FILE_TIME},
        {"not_a_picture.jpg", {}, FILE_TIME},
        {"damaged.jpg", {}, FILE_TIME},
    };
}

class CaptureTime : public ::testing::TestWithParam<CaptureCase> {
  public:
    // This runs once for the whole suite, so every parameter instance reads the same files;
    // cases() is called here only for the file names and entries.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<QTemporaryDir>();
        // A Japanese folder, as on the users' disks.
        ASSERT_TRUE(QDir(dir_->path()).mkdir(QStringLiteral("現場")));
        // The Exif blocks are written byte by byte: no exiftool needed, so the Windows build
        // reads the same fixtures.
        for (const CaptureCase& c : cases()) {
            const QString path = path_of(c.file);
            // This file holds a text line shaped like a date instead of image data, and it must
            // still give FILE_TIME.
            if (QLatin1String(c.file) == QLatin1String("not_a_picture.jpg")) {
                test_support::write_bytes(path, "2021:03:04 05:06:07\n");
            } else {
                test_support::write_marked_photo(path, 16, 12);
            }
            // Cases with entries have their plain photo read back and rewritten with the Exif
            // block inserted. Cases without entries keep the bytes written above.
            if (!c.exif.empty()) {
                QFile plain(path);
                ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
                const QByteArray bytes = plain.readAll();
                plain.close();
                test_support::write_bytes(path, test_support::jpeg_with_exif(bytes, c.exif));
            }
        }
        // A JPEG cut off inside its EXIF block.
        const QString damaged = path_of("damaged.jpg");
        QFile source(path_of("all_three.jpg"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        // This overwrites the plain photo the loop wrote under this name. It must run before the
        // stamping loop, because writing a file resets its modification time.
        test_support::write_bytes(damaged, source.read(60));
        // Stamping comes after every write, so each file's modification time is exactly FILE_TIME.
        for (const CaptureCase& c : cases()) {
            QFile file(path_of(c.file));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(FILE_TIME, QFileDevice::FileModificationTime));
        }
    }
    // Deleting the temporary directory removes every fixture with it.
    static void TearDownTestSuite() { dir_.reset(); }

  protected:
    static QString path_of(const char* file) {
        return dir_->filePath(QStringLiteral("現場/") + QString::fromUtf8(file));
    }
    // This is static so that SetUpTestSuite, path_of and every parameter instance share one
    // directory.
    static inline std::unique_ptr<QTemporaryDir> dir_;
};

TEST_P(CaptureTime, TakesFirstValidTagElseModificationTime) {
    const CaptureCase& c = GetParam();
    const QString path = path_of(c.file);
    const QDateTime got = capture_datetime(path);
    EXPECT_EQ(got, c.expected) << c.file << ": " << got.toString(Qt::ISODate).toStdString();
    // QDateTime equality compares instants, so the time spec is checked separately: both tag dates
    // and file times must come back as local time.
    EXPECT_EQ(got.timeSpec(), Qt::LocalTime);
    const std::optional<QDateTime> from_exif = exif_capture_datetime(path);
    // Every case expecting a tag date differs from FILE_TIME, so a value from the Exif reader is
    // expected exactly when the expected result is not the fallback.
    EXPECT_EQ(from_exif.has_value(), c.expected != FILE_TIME) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CaptureTime, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<CaptureCase>& info) {
                             QString name = QString::fromUtf8(info.param.file);
                             // Parameter names in gtest may hold only letters, digits and
                             // underscores, so the dot of the extension becomes an underscore.
                             name.replace(u'.', u'_');
                             return name.toStdString();
                         });

// The hand-written Exif blocks read as meant in an independent reader.
TEST(CaptureTimeTest, FixturesReadAsWrittenInExiftool) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("exiftool (the independent reader)"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.jpg"));
    test_support::write_marked_photo(path, 16, 12);
    QFile plain(path);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    const QByteArray bytes = plain.readAll();
    plain.close();
    // The block holds all four tag placements, including the DateTimeOriginal in IFD0, so the
    // reader must keep the two directories apart.
    test_support::write_bytes(
        path,
        test_support::jpeg_with_exif(
            bytes, {original("2020:01:02 03:04:05"), create_date("2019:01:01 00:00:00"),
                    modify_date("2018:01:01 00:00:00"), ifd0_original("2011:01:01 01:01:01")}));
    // The expected lines follow the order of the tags asked for: modify date, the IFD0 original,
    // the Exif original, then the digitized date.
    EXPECT_EQ(test_support::exiftool_read(path, {QStringLiteral("-IFD0:ModifyDate"),
                                                 QStringLiteral("-IFD0:DateTimeOriginal"),
                                                 QStringLiteral("-ExifIFD:DateTimeOriginal"),
                                                 QStringLiteral("-ExifIFD:CreateDate")}),
              QByteArray("2018:01:01 00:00:00\n2011:01:01 01:01:01\n2020:01:02 03:04:05\n"
                         "2019:01:01 00:00:00\n"));
}

TEST(CaptureTimeTest, MissingFileFailsNamingIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("消えた.jpg"));
    // A missing file has no Exif, so the Exif-only reader just returns nothing, while
    // capture_datetime has no modification time to fall back on and must throw.
    EXPECT_FALSE(exif_capture_datetime(path).has_value());
    try {
        capture_datetime(path);
        // This line is reached only when the call above returned instead of throwing.
        FAIL() << "no failure for a missing file";
    } catch (const base::Error& e) {
        // The error message must contain the full path, so the user can tell which photo failed.
        EXPECT_TRUE(e.message().contains(path)) << e.what();
    }
}

}  // namespace
