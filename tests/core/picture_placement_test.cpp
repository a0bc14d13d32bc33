/*
 * Tests how a photo is placed in a sheet frame. fit_box scales an image into the frame's EMU box,
 * and walk_rows and walk_cols turn an EMU distance into a cell index plus an offset. anchor_of
 * combines both into a two-cell PictureAnchor centred in a Slot, and add_embedded_image stores the
 * picture in the workbook. One workbook made by a Python script and a set of generated JPEGs are
 * shared by every test through a lazily built static fixture. The last test saves, lints and reads
 * the book back to check the anchors and the stored pixels.
 */
#include "core/picture_placement.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "base/error.h"
#include "core/ooxml/workbook.h"
#include "support/linux_tools.h"
#include "support/picture_fixtures.h"
#include "support/processes.h"

namespace photobook_core {
// gtest finds this overload by argument-dependent lookup, so it has to live in photobook_core. A
// failed anchor comparison then prints every corner, offset and size instead of raw bytes.
void PrintTo(const PictureAnchor& a, std::ostream* out) {
    *out << "from (" << a.from_col << "+" << a.from_coloff << ", " << a.from_row << "+"
         << a.from_rowoff << ") to (" << a.to_col << "+" << a.to_coloff << ", " << a.to_row << "+"
         << a.to_rowoff << ") size " << a.cx << "x" << a.cy << " " << a.target.toStdString();
}
}  // namespace photobook_core

using photobook_core::PictureAnchor;
using photobook_core::SheetLayout;
using photobook_core::Slot;

namespace {

// The frame of the fixture: six columns of 8.38 and eighteen rows of 13.5 points at B2.
SheetLayout frame_layout() {
    // cell_w is six columns of 638175 EMU (6 × 638175 = 3829050) and cell_h eighteen rows of
    // 171450 EMU (18 × 171450 = 3086100). An image with the frame's own aspect therefore fills the
    // box exactly, and page_rows 57 is the row shift used for page two below.
    SheetLayout layout;
    layout.sheet_name = QStringLiteral("frame");
    layout.kind = 1;
    layout.per_page = 1;
    layout.page_rows = 57;
    layout.cell_w = 3829050;
    layout.cell_h = 3086100;
    layout.slots = {Slot{2, 19, 2, 7, {}}};
    return layout;
}

// The target is left empty; each test sets it to the photo path afterwards, because anchor_of
// records that path in the anchor.
PictureAnchor anchor(int from_col, long long from_coloff, int from_row, long long from_rowoff,
                     int to_col, long long to_coloff, int to_row, long long to_rowoff, long long cx,
                     long long cy) {
    return PictureAnchor{from_col, from_coloff, from_row, from_rowoff, to_col, to_coloff,
                         to_row,   to_rowoff,   cx,       cy,          {}};
}

// The workbook and the photos are made once for all tests of this file.
class PlacementFixture {
  public:
    // Failures are kept in problem rather than thrown. The fixture is built inside a static
    // initialiser on first use, and every test then reports the stored message through the
    // assertion in SetUp.
    PlacementFixture() {
        book_path = dir.filePath(QStringLiteral("placement.xlsx"));
        const auto made =
            test_support::run_fixture_script(QStringLiteral("make_placement_book.py"), {book_path});
        if (made.exit_code != 0) {
            problem = made.output;
            return;
        }
        struct Photo {
            const char* name;
            int w, h, orientation;
        };
        for (const Photo& p :
             {Photo{"landscape.jpg", 4000, 3000, 0}, Photo{"portrait.jpg", 3000, 4000, 0},
              Photo{"turned6.jpg", 4000, 3000, 6}, Photo{"small.jpg", 1600, 1200, 0},
              Photo{"vga.jpg", 640, 480, 0}}) {
            // The last argument is the EXIF orientation. turned6 is stored 4000x3000, but with
            // orientation 6 it displays as an upright portrait, which anchor_of honours only when
            // apply_exif is set.
            if (!test_support::make_test_jpeg(photo(p.name), p.w, p.h, p.orientation)) {
                problem = QStringLiteral("cannot make ") + QLatin1String(p.name);
                return;
            }
        }
    }
    QString photo(const char* name) const { return dir.filePath(QLatin1String(name)); }

    QTemporaryDir dir;
    QString book_path;
    QString problem;
};

PlacementFixture& fixture() {
    // Built on the first call and kept for the whole run, so the script and the JPEG generation
    // happen only once per process.
    static PlacementFixture instance;
    return instance;
}

class PlacementTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python (fixture workbook, openpyxl)"));
        ASSERT_TRUE(fixture().problem.isEmpty()) << fixture().problem.toStdString();
        // Each test opens its own Workbook from the shared file, so sheets changed or saved in one
        // test never reach another.
        book = std::make_unique<ooxml::Workbook>(ooxml::Workbook::open(fixture().book_path));
    }
    ooxml::Worksheet sheet(const char* name) { return *book->sheet(QLatin1String(name)); }

    std::unique_ptr<ooxml::Workbook> book;
};

// The box fills the frame's width when the image is wider in aspect than the frame, otherwise its
// height, and the other side is rounded half to even. For example, 4000x3000 across 3829050 gives
// 3829050 × 3/4 = 2871787.5, which becomes 2871788. 3000x4000 is height-bound and gives 3086100 ×
// 3/4 = 2314575 exactly. Only the aspect matters, so 1600x1200 gives the same box as 4000x3000.
TEST(FitBox, FillsTheWidthOrTheHeightRoundingHalvesToEven) {
    SheetLayout narrow;
    narrow.cell_w = 100;
    narrow.cell_h = 10;
    SheetLayout ten_wide;
    ten_wide.cell_w = 10;
    ten_wide.cell_h = 100;
    const struct {
        const SheetLayout layout;
        int iw, ih;
        long long cx, cy;
    } cases[] = {
        {frame_layout(), 4000, 3000, 3829050, 2871788},  // 2871787.5 goes up to even
        {frame_layout(), 1600, 1200, 3829050, 2871788},
        {frame_layout(), 3000, 4000, 2314575, 3086100},  // too tall: full height
        {frame_layout(), 3829050, 3086100, 3829050, 3086100},
        {ten_wide, 4, 1, 10, 2},  // 2.5 goes down to even
        {ten_wide, 4, 3, 10, 8},  // 7.5 goes up to even
        {narrow, 1, 4, 2, 10},    // height-bound 2.5 goes down to even
        {narrow, 3, 4, 8, 10},    // height-bound 7.5 goes up to even
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.iw << "x" << c.ih << " in " << c.layout.cell_w << "x" << c.layout.cell_h);
        EXPECT_EQ(photobook_core::fit_box(c.iw, c.ih, c.layout), std::make_pair(c.cx, c.cy));
    }
    // A zero side has no aspect ratio, and fit_box throws base::Error.
    EXPECT_THROW(photobook_core::fit_box(0, 100, frame_layout()), base::Error);
}

TEST_F(PlacementTest, WalksStepOverRowsAndColumnsOfSizeZero) {
    // "gaps": column A 3 characters (228600), B..G 638175 with D 0; rows 13.5 points
    // (171450) with row 5 (0-based 4) of height 0.
    const ooxml::Worksheet gaps = sheet("gaps");
    // Indices are 0-based, and a distance that ends exactly on a boundary moves on to the next
    // non-empty row. Worked case: from row 1, rows 1–3 take 514350, row 4 takes nothing, and rows
    // 5–18 take 2400300, which adds up to 2914650. The remaining 64294 falls inside row 19.
    const struct {
        int start;
        long long distance;
        int index;
        long long offset;
    } rows[] = {
        {1, 0, 1, 0},
        {1, 171449, 1, 171449},
        {1, 171450, 2, 0},  // a boundary belongs to the lower row
        {3, 171450, 5, 0},  // never ends inside the row of height 0
        {4, 100, 5, 100},
        {1, 2978944, 19, 64294},
        {19, 171450 * 3 + 7, 22, 7},  // rows without a height of their own: 13.5 points
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(testing::Message() << "row " << c.start << " + " << c.distance);
        EXPECT_EQ(photobook_core::walk_rows(gaps, c.start, c.distance),
                  std::make_pair(c.index, c.offset));
    }
    // Column A is 228600 and each used column of B..G is 638175, with D 0. From B, five used
    // columns take 3190875, so the next 685800 (H's default 72 px at 9525 EMU per pixel) ends
    // exactly at index 8.
    const struct {
        int start;
        long long distance;
        int index;
        long long offset;
    } cols[] = {
        {0, 228599, 0, 228599}, {0, 228600, 1, 0},
        {2, 638175, 4, 0},                              // C used up, D of width 0 skipped
        // H has no definition: 8 digits and 5 px, up to a multiple of 8 px (72 px).
        {1, 638175 * 5 + 685800, 8, 0}, {7, 685800 + 5, 8, 5},
    };
    for (const auto& c : cols) {
        SCOPED_TRACE(testing::Message() << "column " << c.start << " + " << c.distance);
        EXPECT_EQ(photobook_core::walk_cols(gaps, c.start, c.distance),
                  std::make_pair(c.index, c.offset));
    }
}

// The landscape box is 3086100 − 2871788 = 214312 EMU shorter than the frame, so it starts half of
// that, 107156, into row index 1. Its far edge lies 107156 + 2871788 = 2978944 below, which walks
// to row 18 plus 64294. The portrait box has 1514475 EMU of spare width; half of it, 757237.5,
// gives the 757237 start. Its far edge at 757237 + 2314575 = 3071812 walks four columns (2552700)
// to column 5 plus 519112.
TEST_F(PlacementTest, AnchorsCentreThePictureInItsFrame) {
    const PictureAnchor landscape = anchor(1, 0, 1, 107156, 7, 0, 18, 64294, 3829050, 2871788);
    const PictureAnchor portrait = anchor(1, 757237, 1, 0, 5, 519112, 19, 0, 2314575, 3086100);
    const struct {
        const char* sheet;
        const char* photo;
        bool apply_exif;
        int row_shift;
        PictureAnchor expected;
    } cases[] = {
        {"frame", "landscape.jpg", false, 0, landscape},
        {"frame", "small.jpg", false, 0, landscape},
        {"frame", "portrait.jpg", false, 0, portrait},
        {"frame", "turned6.jpg", true, 0, portrait},    // displayed upright
        {"frame", "turned6.jpg", false, 0, landscape},  // stored size
        {"frame", "landscape.jpg", false, 57,
         anchor(1, 0, 58, 107156, 7, 0, 75, 64294, 3829050, 2871788)},
        // Column D takes no room: the far corner lies in H, which has no width of its own.
        {"gaps", "landscape.jpg", false, 0,
         anchor(1, 0, 1, 107156, 7, 638175, 19, 64294, 3829050, 2871788)},
        {"gaps", "portrait.jpg", false, 0,
         anchor(1, 757237, 1, 0, 6, 519112, 20, 0, 2314575, 3086100)},
    };
    const SheetLayout layout = frame_layout();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sheet << " " << c.photo << " exif " << c.apply_exif
                                        << " shift " << c.row_shift);
        // The table's anchors hold no target; it is filled with the photo path here so the whole
        // struct can be compared.
        const QString path = fixture().photo(c.photo);
        PictureAnchor expected = c.expected;
        expected.target = path;
        EXPECT_EQ(photobook_core::anchor_of(sheet(c.sheet), layout, layout.slots[0], c.row_shift,
                                            path, c.apply_exif),
                  expected);
    }
}

// A photo that cannot be read makes anchor_of throw base::Error; no anchor is returned.
TEST_F(PlacementTest, AnchorOfAMissingPhotoFails) {
    const SheetLayout layout = frame_layout();
    EXPECT_THROW(photobook_core::anchor_of(sheet("frame"), layout, layout.slots[0], 0,
                                           fixture().photo("missing.jpg"), false),
                 base::Error);
}

// Reads the saved workbook back with openpyxl and Pillow: per picture its anchor, the
// stored picture's format and size, and whether its bytes equal a given file.
const char* READ_PICTURES = R"(
import io, json, sys, openpyxl
from PIL import Image
ws = openpyxl.load_workbook(sys.argv[1])["frame"]
same = open(sys.argv[2], "rb").read()
out = []
for image in ws._images:
    data = image._data()
    a = image.anchor
    pic = Image.open(io.BytesIO(data))
    out.append({"editAs": a.editAs,
                "anchor": [a._from.col, a._from.colOff, a._from.row, a._from.rowOff,
                           a.to.col, a.to.colOff, a.to.row, a.to.rowOff],
                "format": pic.format, "size": list(pic.size), "mode": pic.mode,
                "same_bytes": data == same})
print(json.dumps(out))
)";

// The landscape photo is added with 800 and comes back as an 800x600 JPEG whose bytes differ from
// any source file. The 640x480 photo is added with 0 on the second page (shift 57) and comes back
// byte for byte identical. A picture is re-encoded only when a size is given.
TEST_F(PlacementTest, EmbeddedPicturesKeepTheirAnchorsAndArePreparedOnlyWhenNeeded) {
    const SheetLayout layout = frame_layout();
    ooxml::Worksheet frame = sheet("frame");
    const QString vga = fixture().photo("vga.jpg");
    const PictureAnchor shrunk = photobook_core::anchor_of(frame, layout, layout.slots[0], 0,
                                                           fixture().photo("landscape.jpg"), true);
    const PictureAnchor kept =
        photobook_core::anchor_of(frame, layout, layout.slots[0], 57, vga, true);
    photobook_core::add_embedded_image(frame, shrunk, 800);
    photobook_core::add_embedded_image(frame, kept, 0);
    const QString out = fixture().dir.filePath(QStringLiteral("embedded.xlsx"));
    book->save(out);

    // The lint runs on the saved file before any read-back, so a structural problem in the written
    // package fails the test on its own.
    const auto lint = test_support::lint_xlsx(out);
    EXPECT_EQ(lint.exit_code, 0) << lint.output.toStdString();
    const auto read =
        test_support::run_program(test_support::system_python(),
                                  {QStringLiteral("-c"), QLatin1String(READ_PICTURES), out, vga});
    ASSERT_EQ(read.exit_code, 0) << read.output.toStdString();
    // The expected table below assumes the pictures come back in the order add_embedded_image was
    // called.
    const QJsonArray pictures = QJsonDocument::fromJson(read.output.toUtf8()).array();
    ASSERT_EQ(pictures.size(), 2) << read.output.toStdString();

    const struct {
        // The references bind to shrunk and kept above, which outlive this array.
        const PictureAnchor& anchor;
        int width, height;
        bool same_bytes;
    } expected[] = {{shrunk, 800, 600, false}, {kept, 640, 480, true}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject picture = pictures[i].toObject();
        const PictureAnchor& a = expected[i].anchor;
        EXPECT_EQ(picture[QStringLiteral("editAs")].toString(), QStringLiteral("twoCell"));
        EXPECT_EQ(picture[QStringLiteral("anchor")].toArray(),
                  (QJsonArray{a.from_col, a.from_coloff, a.from_row, a.from_rowoff, a.to_col,
                              a.to_coloff, a.to_row, a.to_rowoff}));
        EXPECT_EQ(picture[QStringLiteral("format")].toString(), QStringLiteral("JPEG"));
        EXPECT_EQ(picture[QStringLiteral("size")].toArray(),
                  (QJsonArray{expected[i].width, expected[i].height}));
        EXPECT_EQ(picture[QStringLiteral("same_bytes")].toBool(), expected[i].same_bytes);
    }
}

}  // namespace
