/*
 * Tests the photo header reader and the capture-time functions against exiftool and libvips'
 * vipsheader. A parameterized suite builds its fixtures once in a temporary directory: exiftool
 * writes dates, byte orders, orientation and a thumbnail, and some copies are cut short. Each case
 * then compares the header's size, orientation, truncation and EXIF date with what the tools
 * report, and with image_size, is_rotated_by_exif, exif_capture_datetime and capture_datetime.
 * Further tests build an EXIF block byte by byte, pad a JPEG so its EXIF lies past 64 KiB, read
 * cut and removed files, and open a named pipe.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "base/error.h"
#include "core/capture_time.h"
#include "core/image_prep.h"
#include "core/photo_header.h"
#include "support/linux_tools.h"
#include "support/photo_fixtures.h"
#include "support/processes.h"

using namespace photobook_core;

namespace {

// Every fixture's modification time is set to this, so header.modified and the fallback of
// capture_datetime can be compared exactly.
const QDateTime FILE_TIME(QDate(2015, 6, 7), QTime(8, 9, 10));

// A noisy picture, so that its picture data is long enough to be cut in the middle.
void write_noisy_jpeg(const QString& path, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // A fixed seed gives the same noise, and so the same file sizes and cut points, on every run.
    QRandomGenerator rng(3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, qRgb(int(rng.bounded(256)), x % 256, y % 256));
        }
    }
    // Like any gtest ASSERT in a void helper, a failure here returns only from this helper, not
    // from the calling test.
    ASSERT_TRUE(image.save(path, "JPEG", 90));
}

QByteArray bytes_of(const QString& path) {
    QFile file(path);
    // An unopenable file gives an empty array rather than an error.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One fixture name and whether read_photo_header must report it truncated.
struct HeaderCase {
    const char* file;
    bool truncated;
};

// Each fixture is made in SetUpTestSuite; the table says what only the maker knows.
const std::vector<HeaderCase>& header_cases() {
    // Only the two files cut inside picture data expect truncated; thumb.jpg and whole.png are
    // built as sources but not tested themselves.
    static const std::vector<HeaderCase> cases{
        {"no_exif.jpg", false},
        {"dates_big_endian.jpg", false},
        {"dates_little_endian.jpg", false},
        {"on_side_with_thumbnail.jpg", false},
        {"upside_down.jpg", false},
        {"plain.png", false},
        {"png_with_exif.png", false},
        {"cut_in_picture_data.jpg", true},
        {"cut_in_exif.jpg", false},
        {"cut_in_picture_data.png", true},
        {"not_a_picture.jpg", false},
    };
    return cases;
}

class PhotoHeaderAgrees : public ::testing::TestWithParam<HeaderCase> {
  public:
    static void SetUpTestSuite() {
        // Under Wine no fixture is built and dir_ stays null.
        if (test_support::running_under_wine()) {
            return;
        }
        dir_ = std::make_unique<QTemporaryDir>();
        test_support::write_marked_photo(path_of("no_exif.jpg"), 64, 48);
        write_noisy_jpeg(path_of("dates_big_endian.jpg"), 320, 240);
        write_noisy_jpeg(path_of("dates_little_endian.jpg"), 320, 240);
        write_noisy_jpeg(path_of("on_side_with_thumbnail.jpg"), 320, 240);
        test_support::write_marked_photo(path_of("upside_down.jpg"), 64, 48);
        test_support::write_marked_photo(path_of("plain.png"), 40, 30);
        test_support::write_marked_photo(path_of("png_with_exif.png"), 40, 30);
        test_support::write_marked_photo(path_of("thumb.jpg"), 16, 12);
        // Text with a .jpg name, neither JPEG nor PNG inside, whose content merely looks like an
        // EXIF date.
        test_support::write_bytes(path_of("not_a_picture.jpg"), "2021:03:04 05:06:07\n");
        // Builds one exiftool argument, e.g. date("IFD0:ModifyDate", "2021:03:04 05:06:07") gives
        // "-IFD0:ModifyDate=2021:03:04 05:06:07".
        const auto date = [](const char* tag, const char* value) {
            return QStringLiteral("-%1=%2").arg(QLatin1String(tag), QLatin1String(value));
        };
        // One exiftool run writes all fixtures. -n makes Orientation take the raw number (6 turns
        // the picture on its side, 3 turns it upside down). The big-endian file carries both
        // DateTimeOriginal and ModifyDate, so the reader must choose between them.
        // ThumbnailImage<= embeds thumb.jpg as a second JPEG inside the EXIF block.
        ASSERT_TRUE(test_support::exiftool_write({
            {path_of("dates_big_endian.jpg"),
             {QStringLiteral("-ExifByteOrder=Big-endian"),
              date("ExifIFD:DateTimeOriginal", "2020:01:02 03:04:05"),
              date("IFD0:ModifyDate", "2018:01:01 00:00:00")}},
            {path_of("dates_little_endian.jpg"),
             {QStringLiteral("-ExifByteOrder=Little-endian"),
              date("IFD0:ModifyDate", "2021:03:04 05:06:07")}},
            {path_of("on_side_with_thumbnail.jpg"),
             {QStringLiteral("-n"), QStringLiteral("-Orientation=6"),
              date("ExifIFD:DateTimeOriginal", "2022:02:03 04:05:06"),
              QStringLiteral("-ThumbnailImage<=") + path_of("thumb.jpg")}},
            {path_of("upside_down.jpg"), {QStringLiteral("-n"), QStringLiteral("-Orientation=3")}},
            {path_of("png_with_exif.png"),
             {QStringLiteral("-n"), QStringLiteral("-Orientation=6"),
              date("ExifIFD:DateTimeOriginal", "2023:04:05 06:07:08")}},
        }));
        // Cut off in the middle of the picture data, as by a copy broken off; and in the
        // middle of the EXIF block, where no reader finds a picture.
        const QByteArray side = bytes_of(path_of("on_side_with_thumbnail.jpg"));
        // Keeps two thirds of the file, e.g. 20000 of 30000 bytes, so the cut falls in the
        // compressed picture data after the EXIF block.
        test_support::write_bytes(path_of("cut_in_picture_data.jpg"),
                                  side.left(side.size() * 2 / 3));
        // 200 bytes keeps the start of the file and part of its large EXIF segment, but no
        // picture.
        test_support::write_bytes(path_of("cut_in_exif.jpg"), side.left(200));
        // Noise with its own seed makes the compressed PNG data long enough that half the file
        // ends inside it.
        QImage png(300, 200, QImage::Format_RGB32);
        QRandomGenerator rng(5);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 300; ++x) {
                png.setPixel(x, y, qRgb(int(rng.bounded(256)), x % 256, y % 256));
            }
        }
        ASSERT_TRUE(png.save(path_of("whole.png")));
        const QByteArray whole_png = bytes_of(path_of("whole.png"));
        test_support::write_bytes(path_of("cut_in_picture_data.png"),
                                  whole_png.left(whole_png.size() / 2));
        // Times are set only after every write and cut, since each write would change them;
        // QFile::setFileTime needs an open file, hence ReadWrite.
        for (const HeaderCase& c : header_cases()) {
            QFile file(path_of(c.file));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(FILE_TIME, QFileDevice::FileModificationTime));
        }
    }
    // Deletes the temporary directory with every fixture in it.
    static void TearDownTestSuite() { dir_.reset(); }
    void SetUp() override {
        KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("exiftool and vipsheader"));
    }

  protected:
    static QString path_of(const char* file) {
        // The non-ASCII prefix makes every path go through non-ASCII file name handling, in the
        // reader and in the tools alike.
        return dir_->filePath(QStringLiteral("現場_") + QString::fromUtf8(file));
    }
    // One directory shared by all parameter instances, made once per suite.
    static inline std::unique_ptr<QTemporaryDir> dir_;
};

// libvips' own header reader, which the engine used before: "width: 320" and so on.
std::optional<int> vips_field(const QString& all_fields, const char* name) {
    // Anchored at line start with MultilineOption, so "width: 320" yields 320; an absent field
    // yields nullopt.
    const QRegularExpression re(QStringLiteral("^%1: (-?\\d+)").arg(QLatin1String(name)),
                                QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = re.match(all_fields);
    return m.hasMatch() ? std::optional<int>(m.captured(1).toInt()) : std::nullopt;
}

TEST_P(PhotoHeaderAgrees, WithVipsAndExiftool) {
    const HeaderCase& c = GetParam();
    const QString path = path_of(c.file);
    const PhotoHeader header = read_photo_header(path);
    ASSERT_TRUE(header.opened) << c.file;
    EXPECT_EQ(header.modified, FILE_TIME) << c.file;
    EXPECT_EQ(header.truncated, c.truncated) << c.file;

    const test_support::ProgramRun vips =
        test_support::run_program(QStringLiteral("vipsheader"), {QStringLiteral("-a"), path});
    // A zero exit code is the only test of whether libvips can read the file.
    const bool vips_reads = vips.exit_code == 0;
    if (QLatin1String(c.file) != QLatin1String("not_a_picture.jpg")) {
        // A file neither JPEG nor PNG inside is left to libvips itself (image_size).
        EXPECT_EQ(header.readable(), vips_reads) << c.file << "\n" << vips.output.toStdString();
    }
    // Sizes and orientation are compared only when both sides read the file.
    if (vips_reads && header.readable()) {
        EXPECT_EQ(header.width, vips_field(vips.output, "width").value_or(-1)) << c.file;
        EXPECT_EQ(header.height, vips_field(vips.output, "height").value_or(-1)) << c.file;
        // libvips may print no orientation line, which counts as 1 (upright); width and height
        // default to -1 so that a missing field fails.
        EXPECT_EQ(header.orientation, vips_field(vips.output, "orientation").value_or(1)) << c.file;
        EXPECT_EQ(image_size(path, false), std::make_pair(header.width, header.height));
        // EXIF orientations 5 to 8 are the ones that swap width and height.
        EXPECT_EQ(is_rotated_by_exif(path), header.orientation >= 5);
    }

    // exiftool's value of the tag that gives each fixture its date.
    const QByteArray exif = test_support::exiftool_read(
        path, {QStringLiteral("-d"), QStringLiteral("%Y-%m-%d %H:%M:%S"),
               QStringLiteral("-DateTimeOriginal"), QStringLiteral("-ModifyDate")});
    // Its warnings (a truncated file) come on lines of their own.
    QString first;
    // Only the first non-warning line is kept, so the first date exiftool prints is the expected
    // one.
    for (const QString& line : QString::fromUtf8(exif).split(u'\n')) {
        if (!line.startsWith(QLatin1String("Warning")) && first.isEmpty()) {
            first = line.trimmed();
        }
    }
    // For cut_in_exif no date is expected, whatever exiftool may recover; no printed value also
    // means no date.
    const std::optional<QDateTime> expected =
        QLatin1String(c.file).startsWith(QLatin1String("cut_in_exif")) || first.isEmpty()
            ? std::nullopt
            : std::optional<QDateTime>(
                  QDateTime::fromString(first, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    EXPECT_EQ(header.exif_datetime, expected)
        << c.file << ": exiftool says " << first.toStdString();
    EXPECT_EQ(exif_capture_datetime(path), expected) << c.file;
    // Without an EXIF date the capture date falls back to the modification time, e.g. 2015-06-07
    // 08:09:10 for no_exif.jpg.
    EXPECT_EQ(capture_datetime(path), expected.value_or(FILE_TIME)) << c.file;
}

// gtest names allow only letters, digits and underscores, so plain.png becomes plain_png.
INSTANTIATE_TEST_SUITE_P(Fixtures, PhotoHeaderAgrees, ::testing::ValuesIn(header_cases()),
                         [](const ::testing::TestParamInfo<HeaderCase>& info) {
                             QString name = QString::fromUtf8(info.param.file);
                             name.replace(u'.', u'_');
                             return name.toStdString();
                         });

TEST(PhotoHeaderTest, ExifBlockOfBothByteOrders) {
    // IFD0 with orientation 8 and a date, an Exif directory with a date of its own that
    // counts over it; then the same with the Exif pointer aimed outside the block.
    const auto block = [](bool little, uint32_t exif_at) {
        QByteArray b;
        // Writes the low n bytes of v in the block's byte order: put(42, 2) gives 2A 00
        // little-endian, 00 2A big-endian.
        auto put = [&](uint32_t v, int n) {
            for (int i = 0; i < n; ++i) {
                const int shift = little ? 8 * i : 8 * (n - 1 - i);
                b.append(char((v >> shift) & 0xFF));
            }
        };
        // The TIFF header: byte-order mark, the number 42, and IFD0's offset 8.
        b += little ? "II" : "MM";
        put(42, 2);
        put(8, 4);
        put(3, 2);  // IFD0 at 8: three entries
        // Each entry has tag, type, count, value. 274 is Orientation, a SHORT with value 8 padded
        // to four bytes. Three 12-byte entries start at 10 and end at 46; the next-IFD link ends
        // at 50, where the date string goes.
        put(274, 2), put(3, 2), put(1, 4), put(8, 2), put(0, 2);
        // Tag 306 (DateTime), ASCII, 20 bytes: 19 characters and a NUL.
        put(306, 2), put(2, 2), put(20, 4), put(50, 4);
        // Tag 34665 points to the Exif directory, a LONG offset.
        put(34665, 2), put(4, 2), put(1, 4), put(exif_at, 4);
        put(0, 4);
        b += QByteArray("2001:02:03 04:05:06", 20);  // at 50
        // 50 + 20 = 70; its entry starts at 72 and ends at 84, the link at 88.
        put(1, 2);                                   // Exif directory at 70: one entry
        put(306, 2), put(2, 2), put(20, 4), put(88, 4);
        put(0, 4);
        b += QByteArray("2011:12:13 14:15:16", 20);  // at 88
        return b;
    };
    for (bool little : {true, false}) {
        const ExifFacts facts = parse_exif_block(block(little, 70));
        EXPECT_EQ(facts.orientation, 8);
        EXPECT_EQ(facts.datetime, QDateTime(QDate(2011, 12, 13), QTime(14, 15, 16)));
        // 5000 lies far past the 108-byte block; the parser must drop the Exif directory and keep
        // IFD0's date.
        const ExifFacts broken = parse_exif_block(block(little, 5000));
        EXPECT_EQ(broken.datetime, QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    }
    // A bare big-endian header naming IFD0 at offset 8, where the block ends: orientation falls
    // back to 1.
    EXPECT_EQ(parse_exif_block(QByteArray("MM\0*\0\0\0\x08", 8)).orientation, 1);
    // Input without a TIFF header gives no date.
    EXPECT_FALSE(parse_exif_block(QByteArray("garbage")).datetime.has_value());
}

// What the capture date falls back to when the metadata cannot be read.
TEST(CaptureTimeReadErrorTest, VanishedOrCutFilesFallBack) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("exiftool (a photo with a large EXIF block)"));
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("写真.jpg"));
    write_noisy_jpeg(photo, 320, 240);
    ASSERT_TRUE(test_support::exiftool_write(
        {{photo, {QStringLiteral("-ExifIFD:DateTimeOriginal=2020:01:02 03:04:05")}}}));
    // Comment segments in front push the EXIF block beyond the first read of the file.
    const QByteArray original = bytes_of(photo);
    const QByteArray comment(65500, 'c');
    // After the two start-of-file bytes, two comment segments (FF FE) go in; their lengths count
    // the two length bytes, 0xFFDE = 65500 + 2 and 0x0066 = 100 + 2. The EXIF block then begins
    // near 2 + 4 + 65500 + 4 + 100 = 65610.
    const QByteArray whole = original.left(2) + QByteArray("\xFF\xFE\xFF\xDE", 4) + comment +
                             QByteArray("\xFF\xFE\x00\x66", 4) + QByteArray(100, 'd') +
                             original.mid(2);
    const QString padded = dir.filePath(QStringLiteral("前置き.jpg"));
    test_support::write_bytes(padded, whole);
    const qsizetype exif_at = whole.indexOf(QByteArray("Exif\0\0", 6));
    // Checks the padding really put the EXIF block past 65536 bytes.
    ASSERT_GT(exif_at, 64 * 1024);
    EXPECT_EQ(exif_capture_datetime(padded), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(image_size(padded, false), std::make_pair(320, 240));

    // Cut off inside the EXIF block.
    const QString cut = dir.filePath(QStringLiteral("切れた.jpg"));
    // 40 bytes past the Exif marker leave the directory incomplete.
    test_support::write_bytes(cut, whole.left(exif_at + 40));
    {
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(FILE_TIME, QFileDevice::FileModificationTime));
    }
    EXPECT_FALSE(exif_capture_datetime(cut).has_value());
    EXPECT_EQ(capture_datetime(cut), FILE_TIME);
    EXPECT_FALSE(read_photo_header(cut).readable());
    // The cut file has no usable picture, so image_size throws.
    EXPECT_THROW(image_size(cut, false), base::Error);

    // Gone: nothing to read, and no modification time either.
    const QString gone = dir.filePath(QStringLiteral("消えた.jpg"));
    EXPECT_FALSE(read_photo_header(gone).opened);
    EXPECT_FALSE(exif_capture_datetime(gone).has_value());
    // With no file there is no modification time to fall back on, so this throws rather than
    // returning a date.
    EXPECT_THROW(capture_datetime(gone), base::Error);
    // Gone after its header was read: the header's facts stand.
    QFile::copy(cut, gone);
    // The header is read while the file still exists; capture_datetime with this header uses its
    // modification time after removal.
    const PhotoHeader before = read_photo_header(gone);
    ASSERT_TRUE(QFile::remove(gone));
    EXPECT_EQ(capture_datetime(gone, before).toSecsSinceEpoch(),
              before.modified.toSecsSinceEpoch());
}

#ifndef _WIN32
TEST(PhotoHeaderTest, PipeUnderAPhotoNameIsNotOpened) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.jpg"));
    // Opening a pipe for reading waits until a writer appears, so a reader that opens it plainly
    // would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a pipe for reading waits for a writer; the reader must return at once.
    const PhotoHeader header = read_photo_header(fifo);
    EXPECT_FALSE(header.opened);
    EXPECT_FALSE(is_rotated_by_exif(fifo));
    // A pipe gives image_size nothing to read, so it throws.
    EXPECT_THROW(image_size(fifo, true), base::Error);
}
#endif

}  // namespace
