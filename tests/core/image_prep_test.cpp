/*
 * Tests picture preparation: reading the Exif orientation, measuring stored and shown sizes, and
 * turning a photo into upright RGB JPEG data or keeping its bytes as they are. A process-wide
 * Fixtures object writes each photo on first request into a temporary folder with a Japanese name,
 * so a test may ask for any fixture by name, in any order. Prepared data is saved beside the
 * fixtures so outside readers (vipsheader, exiftool, ImageMagick identify) can check size, bands,
 * metadata and quality. Tests that call those readers first declare them through
 * KANAMIRU_GTEST_NEEDS_LINUX_TOOLS or check linux_tools_skip_reason.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <thread>

#include "base/error.h"
#include "core/image_prep.h"
#include "support/exif_segment.h"
#include "support/linux_tools.h"
#include "support/photo_fixtures.h"
#include "support/processes.h"

using namespace photobook_core;

namespace {

// Which quarter of a decoded picture holds the red mark, as found by red_corner.
enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// Fixture photos in a Japanese folder, as on the users' disks. Each is made on first use,
// since every test case may run in a process of its own.
class Fixtures {
  public:
    // Every fixture path points into this 写真 subfolder; the QTemporaryDir member removes it with
    // the static object at exit.
    Fixtures() { QDir(dir_.path()).mkdir(QStringLiteral("写真")); }

    // The fixture's path, made if it is a known fixture not made yet.
    QString path(const QString& name) {
        const QString file = dir_.filePath(QStringLiteral("写真/") + name);
        // Existence is the only record of what has been made, so each fixture is written at most
        // once per process.
        if (!QFile::exists(file)) {
            make(name, file);
        }
        return file;
    }
    QString path(const char* name) { return path(QString::fromUtf8(name)); }
    QString out_path(const QString& name) const {
        return dir_.filePath(QStringLiteral("out_") + name);
    }

  private:
    // The lambdas capture file by reference, which holds because each runs inside this call. A
    // name with no maker and no o-pattern writes nothing, so path() returns a file that does not
    // exist.
    static void make(const QString& name, const QString& file) {
        using test_support::write_marked_photo;
        const std::map<QString, std::function<void()>> makers{
            {"big.jpg", [&] { write_marked_photo(file, 4000, 3000); }},
            {"vga.jpg", [&] { write_marked_photo(file, 640, 480); }},
            {"odd.jpg", [&] { write_marked_photo(file, 2000, 1499); }},
            {"thin.png", [&] { write_marked_photo(file, 2000, 1); }},
            {"upright.png", [&] { write_marked_photo(file, 40, 30); }},
            {"rot6.png",
             [&] {
                 // The PNG is written first, then read back so an Exif block with orientation 6
                 // can be added to its bytes.
                 write_marked_photo(file, 40, 30);
                 test_support::write_bytes(
                     file, test_support::png_with_exif(file_bytes(file), {orientation(6)}));
             }},
            {"alpha.png", [&] { test_support::write_half_transparent_png(file, 200, 100); }},
            {"grey.png",
             [&] {
                 QImage grey(40, 30, QImage::Format_Grayscale8);
                 grey.fill(128);
                 grey.save(file);
             }},
            {"deep.png",
             [&] {
                 QImage deep(40, 30, QImage::Format_RGBA64);
                 deep.fill(QColor(10, 200, 30));
                 deep.save(file);
             }},
            {"palette.png",
             [&] {
                 write_marked_photo(file, 40, 30);
                 // Reloading and converting to Format_Indexed8 stores the PNG with a palette
                 // instead of direct colour.
                 QImage(file).convertToFormat(QImage::Format_Indexed8).save(file);
             }},
            {"fake.jpg", [&] { test_support::write_bytes(file, "not a picture"); }},
        };
        if (const auto it = makers.find(name); it != makers.end()) {
            it->second();
        } else if (name.size() == 6 && name.startsWith(u'o') && name.endsWith(".jpg")) {
            make_oriented(QFileInfo(file).path());
        }
    }

    // The eight orientations, their Exif blocks written byte by byte: no exiftool needed,
    // so the Windows build turns the same photos.
    static void make_oriented(const QString& folder) {
        for (int o = 1; o <= 8; ++o) {
            const QString file = folder + QStringLiteral("/o%1.jpg").arg(o);
            test_support::write_marked_photo(file, 40, 30);
            test_support::write_bytes(
                file, test_support::jpeg_with_exif(file_bytes(file), {orientation(o)}));
        }
    }

    // A SHORT entry in IFD0 under the Orientation tag, holding o.
    static test_support::ExifEntry orientation(int o) {
        return test_support::ExifEntry::short_value(
            test_support::ExifEntry::ifd0, test_support::TAG_ORIENTATION, static_cast<quint16>(o));
    }

    static QByteArray file_bytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
};

// The function-local static is built on first call, giving one fixture folder per test process.
Fixtures& fixtures() {
    static Fixtures f;
    return f;
}

// Returns empty data when the file cannot be opened, so comparing it with prepared data is false
// for any non-empty result.
QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes prepared data out so the independent readers can look at it.
QString save_output(const QByteArray& data, const QString& name) {
    const QString out = fixtures().out_path(name);
    test_support::write_bytes(out, data);
    return out;
}

// Samples the centres of three quarters with a red threshold of 200; for a 30×40 picture these are
// (7,10), (22,10) and (7,30). Bottom-right is the fallback when none of the three is red, not a
// checked point.
Corner red_corner(const QImage& image) {
    const int w = image.width();
    const int h = image.height();
    auto red_at = [&](int x, int y) { return qRed(image.pixel(x, y)) > 200; };
    if (red_at(w / 4, h / 4)) {
        return Corner::TopLeft;
    }
    if (red_at(3 * w / 4, h / 4)) {
        return Corner::TopRight;
    }
    return red_at(w / 4, 3 * h / 4) ? Corner::BottomLeft : Corner::BottomRight;
}

// rotated is true for orientations whose turn swaps width and height; displayed is where the
// stored top-left quarter ends up once shown upright.
struct OrientationCase {
    int orientation;
    bool rotated;
    Corner displayed;  // where the stored top-left quarter shows after turning upright
};

class Orientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(Orientation, IsAppliedAsExifDefinesIt) {
    const OrientationCase& c = GetParam();
    const QString file = fixtures().path(QStringLiteral("o%1.jpg").arg(c.orientation));
    if (test_support::linux_tools_skip_reason(QStringLiteral("exiftool")).isEmpty()) {
        // The hand-written Exif block reads as meant in an independent reader.
        EXPECT_EQ(test_support::exiftool_read(
                      file, {QStringLiteral("-n"), QStringLiteral("-Orientation")}),
                  QByteArray::number(c.orientation) + '\n');
    }
    EXPECT_EQ(is_rotated_by_exif(file), c.rotated);
    const std::pair<int, int> stored{40, 30};
    // For orientation 6 the stored 40×30 photo is shown as 30×40.
    const std::pair<int, int> shown = c.rotated ? std::pair{30, 40} : stored;
    EXPECT_EQ(image_size(file, false), stored);
    EXPECT_EQ(image_size(file, true), shown);

    // Without shrinking only a quarter turn makes the photo be re-encoded.
    const PreparedPicture as_is = prepare_picture(file, 0);
    EXPECT_EQ(as_is.data == file_bytes(file), !c.rotated);

    // 800 exceeds both sides, so nothing is shrunk, yet the data is decoded and re-encoded as
    // JPEG, which lets the red quarter show where the orientation put it.
    const PreparedPicture upright = prepare_picture(file, 800);
    EXPECT_EQ(upright.extension, QStringLiteral("jpeg"));
    const QImage decoded = QImage::fromData(upright.data, "JPEG");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(std::pair(decoded.width(), decoded.height()), shown);
    EXPECT_EQ(red_corner(decoded), c.displayed);
}

// Orientation 6 turns the picture a quarter clockwise to show it, so the stored top-left quarter
// lands top-right; 3 is a half turn, putting it bottom-right.
INSTANTIATE_TEST_SUITE_P(AllEight, Orientation,
                         ::testing::Values(OrientationCase{1, false, Corner::TopLeft},
                                           OrientationCase{2, false, Corner::TopRight},
                                           OrientationCase{3, false, Corner::BottomRight},
                                           OrientationCase{4, false, Corner::BottomLeft},
                                           OrientationCase{5, true, Corner::TopLeft},
                                           OrientationCase{6, true, Corner::TopRight},
                                           OrientationCase{7, true, Corner::BottomRight},
                                           OrientationCase{8, true, Corner::BottomLeft}));

// byte_for_byte means the prepared data equals the input file; width and height are what
// vipsheader reads from the saved output.
struct PrepareCase {
    const char* file;
    int max_px;
    bool byte_for_byte;
    const char* extension;
    int width;
    int height;
};

class Prepare : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(Prepare, StoresUprightRgbAtMostMaxPx) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("vipsheader"));
    const PrepareCase& c = GetParam();
    const QString file = fixtures().path(c.file);
    const PreparedPicture picture = prepare_picture(file, c.max_px);
    EXPECT_EQ(picture.extension, QString::fromUtf8(c.extension));
    EXPECT_EQ(picture.data == file_bytes(file), c.byte_for_byte);
    const QString out = save_output(picture.data, QString::fromUtf8(c.file));
    const QString header = test_support::vipsheader_summary(out);
    // The trailing space stops a shorter size from matching as a prefix, for example "800x6"
    // against "800x600".
    EXPECT_TRUE(header.startsWith(QStringLiteral("%1x%2 ").arg(c.width).arg(c.height)))
        << header.toStdString();
    // Re-encoded output must be 8-bit, three-band sRGB JPEG whatever the input format was.
    if (!c.byte_for_byte) {
        EXPECT_TRUE(header.contains(QStringLiteral("uchar, 3 bands, srgb, jpegload")))
            << header.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Prepare,
                         ::testing::Values(PrepareCase{"big.jpg", 800, false, "jpeg", 800, 600},
                                           PrepareCase{"odd.jpg", 800, false, "jpeg", 800, 600},
                                           PrepareCase{"thin.png", 800, false, "jpeg", 800, 1},
                                           PrepareCase{"vga.jpg", 800, false, "jpeg", 640, 480},
                                           PrepareCase{"vga.jpg", 0, true, "jpeg", 640, 480},
                                           PrepareCase{"vga.jpg", 320, false, "jpeg", 320, 240},
                                           PrepareCase{"upright.png", 0, true, "png", 40, 30},
                                           PrepareCase{"rot6.png", 0, false, "jpeg", 30, 40},
                                           PrepareCase{"grey.png", 800, false, "jpeg", 40, 30},
                                           PrepareCase{"palette.png", 800, false, "jpeg", 40, 30},
                                           PrepareCase{"deep.png", 800, false, "jpeg", 40, 30},
                                           PrepareCase{"alpha.png", 100, false, "jpeg", 100, 50}));

// o6.jpg covers a rotated re-encode and big.jpg a shrunk one; both must come out with no EXIF or
// XMP left and a JPEG quality of 88 as identify estimates it.
TEST(PrepareTest, OutputIsQuality88WithoutMetadata) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("exiftool and ImageMagick identify"));
    for (const char* name : {"o6.jpg", "big.jpg"}) {
        const QString out = save_output(prepare_picture(fixtures().path(name), 800).data,
                                        QStringLiteral("meta_") + QString::fromUtf8(name));
        EXPECT_TRUE(test_support::exiftool_read(
                        out, {QStringLiteral("-EXIF:all"), QStringLiteral("-XMP:all")})
                        .trimmed()
                        .isEmpty())
            << name;
        const auto quality = test_support::run_program(
            QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q"), out});
        EXPECT_EQ(quality.output.toUtf8().trimmed(), QByteArray("88")) << name;
    }
}

// The left quarter point must come out near white and the right one clearly green, with red below
// 30.
TEST(PrepareTest, TransparencyBecomesWhite) {
    const QImage decoded =
        QImage::fromData(prepare_picture(fixtures().path("alpha.png"), 800).data, "JPEG");
    ASSERT_FALSE(decoded.isNull());
    const QRgb left = decoded.pixel(decoded.width() / 4, decoded.height() / 2);
    const QRgb right = decoded.pixel(3 * decoded.width() / 4, decoded.height() / 2);
    EXPECT_GT(qRed(left), 245);
    EXPECT_GT(qGreen(left), 245);
    EXPECT_GT(qBlue(left), 245);
    EXPECT_LT(qRed(right), 30);
    EXPECT_GT(qGreen(right), 130);
}

// A sequential run gives the expected bytes; six threads then repeat all three preparations, and
// every run must match byte for byte. Each thread fills only its own vector in got, so no lock is
// needed.
TEST(PrepareTest, ParallelRunsGiveTheSameBytes) {
    const QStringList files{fixtures().path("big.jpg"), fixtures().path("o6.jpg"),
                            fixtures().path("alpha.png")};
    std::vector<QByteArray> expected;
    for (const QString& f : files) {
        expected.push_back(prepare_picture(f, 800).data);
    }
    std::vector<std::vector<QByteArray>> got(6);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); ++t) {
        threads.emplace_back([&, t] {
            for (const QString& f : files) {
                got[t].push_back(prepare_picture(f, 800).data);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const auto& run : got) {
        EXPECT_TRUE(run == expected);
    }
}

// fake.jpg holds plain text and 消えた.jpg has no maker, so it is never created. Both must count as
// not rotated, and both size reading and preparation, with and without shrinking, must throw
// base::Error; for size reading the message must contain the path.
TEST(ImageSizeTest, UnreadableFileFailsNamingIt) {
    for (const QString& file : {fixtures().path("fake.jpg"), fixtures().path("消えた.jpg")}) {
        EXPECT_FALSE(is_rotated_by_exif(file));
        try {
            image_size(file, true);
            ADD_FAILURE() << "no failure for " << file.toStdString();
        } catch (const base::Error& e) {
            EXPECT_TRUE(e.message().contains(file)) << e.what();
        }
        EXPECT_THROW(prepare_picture(file, 800), base::Error);
        EXPECT_THROW(prepare_picture(file, 0), base::Error);
    }
}

}  // namespace
