#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "core/capture_time.h"
#include "base/error.h"
#include "support/linux_tools.h"
#include "support/photo_fixtures.h"

using namespace photobook_core;

namespace {

// Modification time given to every fixture, so that falling back to it is visible.
const QDateTime FILE_TIME(QDate(2015, 6, 7), QTime(8, 9, 10));

struct CaptureCase {
    const char* file;
    QStringList exif_args;  // exiftool arguments; -n writes the texts exactly as given
    QDateTime expected;     // FILE_TIME where no tag gives a date
};

QString date_arg(const char* tag, const char* value) {
    return QStringLiteral("-%1=%2").arg(QLatin1String(tag), QLatin1String(value));
}

std::vector<CaptureCase> cases() {
    const QDateTime t1(QDate(2021, 3, 4), QTime(5, 6, 7));
    return {
        {"ifd0_only.jpg", {date_arg("IFD0:ModifyDate", "2021:03:04 05:06:07")}, t1},
        {"all_three.jpg",
         {date_arg("ExifIFD:DateTimeOriginal", "2020:01:02 03:04:05"),
          date_arg("ExifIFD:CreateDate", "2019:01:01 00:00:00"),
          date_arg("IFD0:ModifyDate", "2018:01:01 00:00:00")},
         QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))},
        {"zero_original.jpg",
         {date_arg("ExifIFD:DateTimeOriginal", "0000:00:00 00:00:00"),
          date_arg("ExifIFD:CreateDate", "2022:02:03 04:05:06"),
          date_arg("IFD0:ModifyDate", "2018:01:01 00:00:00")},
         QDateTime(QDate(2022, 2, 3), QTime(4, 5, 6))},
        {"zero_original_bad_digitized.jpg",
         {date_arg("ExifIFD:DateTimeOriginal", "0000:00:00 00:00:00"),
          date_arg("ExifIFD:CreateDate", "2022:02:30 10:00:00"),
          date_arg("IFD0:ModifyDate", "2017:05:06 07:08:09")},
         QDateTime(QDate(2017, 5, 6), QTime(7, 8, 9))},
        {"none_valid.jpg",
         {date_arg("ExifIFD:DateTimeOriginal", "0000:00:00 00:00:00"),
          date_arg("ExifIFD:CreateDate", "2021:03:04 24:00:00"),
          date_arg("IFD0:ModifyDate", "2017:13:01 00:00:00")},
         FILE_TIME},
        {"short_fields.jpg", {date_arg("ExifIFD:DateTimeOriginal", "2021:3:4 5:6:7")}, t1},
        {"dashes.jpg", {date_arg("ExifIFD:DateTimeOriginal", "2021-03-04 05:06:07")}, t1},
        {"padded.jpg", {date_arg("ExifIFD:DateTimeOriginal", "  2021:03:04 05:06:07 ")}, t1},
        {"trailing_text.jpg",
         {date_arg("ExifIFD:DateTimeOriginal", "2020:01:02 03:04:05 JST"),
          date_arg("ExifIFD:CreateDate", "20:01:02 03:04:05"),
          date_arg("IFD0:ModifyDate", "2021:03:04 05:06:07")},
         t1},
        {"mixed_separators.jpg",
         {date_arg("ExifIFD:DateTimeOriginal", "2020:01-02 03:04:05"),
          date_arg("IFD0:ModifyDate", "2021:03:04 05:06:07")},
         t1},
        // The Exif directory's value counts over IFD0's for the same tag.
        {"exif_over_ifd0.jpg",
         {date_arg("IFD0:DateTimeOriginal", "2011:01:01 01:01:01"),
          date_arg("ExifIFD:DateTimeOriginal", "2021:03:04 05:06:07")},
         t1},
        {"original_in_ifd0.jpg",
         {date_arg("IFD0:DateTimeOriginal", "2021:03:04 05:06:07"),
          date_arg("IFD0:ModifyDate", "2011:01:01 01:01:01")},
         t1},
        {"no_exif.jpg", {}, FILE_TIME},
        {"no_exif.png", {}, FILE_TIME},
        {"not_a_picture.jpg", {}, FILE_TIME},
        {"damaged.jpg", {}, FILE_TIME},
    };
}

class CaptureTime : public ::testing::TestWithParam<CaptureCase> {
  public:
    static void SetUpTestSuite() {
        if (test_support::running_under_wine()) {
            return;
        }
        dir_ = std::make_unique<QTemporaryDir>();
        // A Japanese folder, as on the users' disks.
        ASSERT_TRUE(QDir(dir_->path()).mkdir(QStringLiteral("現場")));
        std::vector<std::pair<QString, QStringList>> edits;
        for (const CaptureCase& c : cases()) {
            const QString path = path_of(c.file);
            if (QLatin1String(c.file) == QLatin1String("not_a_picture.jpg")) {
                test_support::write_bytes(path, "2021:03:04 05:06:07\n");
            } else {
                test_support::write_marked_photo(path, 16, 12);
            }
            if (!c.exif_args.isEmpty()) {
                edits.emplace_back(path, QStringList{QStringLiteral("-n")} + c.exif_args);
            }
        }
        ASSERT_TRUE(test_support::exiftool_write(edits));
        // A JPEG cut off inside its EXIF block.
        const QString damaged = path_of("damaged.jpg");
        QFile source(path_of("all_three.jpg"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        test_support::write_bytes(damaged, source.read(60));
        for (const CaptureCase& c : cases()) {
            QFile file(path_of(c.file));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(FILE_TIME, QFileDevice::FileModificationTime));
        }
    }
    static void TearDownTestSuite() { dir_.reset(); }
    void SetUp() override {
        KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(
            QStringLiteral("exiftool (fixture photos with EXIF dates)"));
    }

  protected:
    static QString path_of(const char* file) {
        return dir_->filePath(QStringLiteral("現場/") + QString::fromUtf8(file));
    }
    static inline std::unique_ptr<QTemporaryDir> dir_;
};

TEST_P(CaptureTime, TakesFirstValidTagElseModificationTime) {
    const CaptureCase& c = GetParam();
    const QString path = path_of(c.file);
    const QDateTime got = capture_datetime(path);
    EXPECT_EQ(got, c.expected) << c.file << ": " << got.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(got.timeSpec(), Qt::LocalTime);
    const std::optional<QDateTime> from_exif = exif_capture_datetime(path);
    EXPECT_EQ(from_exif.has_value(), c.expected != FILE_TIME) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CaptureTime, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<CaptureCase>& info) {
                             QString name = QString::fromUtf8(info.param.file);
                             name.replace(u'.', u'_');
                             return name.toStdString();
                         });

TEST(CaptureTimeTest, MissingFileFailsNamingIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("消えた.jpg"));
    EXPECT_FALSE(exif_capture_datetime(path).has_value());
    try {
        capture_datetime(path);
        FAIL() << "no failure for a missing file";
    } catch (const base::Error& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.what();
    }
}

}  // namespace
