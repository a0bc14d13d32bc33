/*
 * Checks how SheetJob::from_folder turns a folder path into a job: the sheet name and minor title
 * come from the folder's own name, the major title from its parent's name with the leading date
 * removed, and the photo list from the pictures in the folder. The FromFolder fixture builds a
 * real folder holding three JPEG or PNG pictures and one text file under a temporary directory, so
 * both the order and the filtering can be checked. The parameterised suite feeds paths that need
 * not exist, so only the titles are compared there. PhotoItem::name is checked on its own.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/build_types.h"
#include "support/photo_fixtures.h"

using namespace photobook_core;

namespace {

// Builds a QString from a UTF-8 source literal, so the Japanese names compare exactly.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

class FromFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        // canonicalPath removes any symlink in the temporary path, so the string compared later
        // has no detour of its own. The parent carries a date prefix, 2026_0514_, which the major
        // title must drop.
        folder_ = QDir(tmp_.path()).canonicalPath() + u8("/工事/2026_0514_橋梁補修/全景");
        ASSERT_TRUE(QDir().mkpath(folder_));
        // The names mix a full-width tilde, Japanese and ASCII, and the numbers 9 and 10, which
        // show whether the order compares numbers by value. They also include a .txt file that
        // must not appear among the photos.
        for (const char* name : {"全景.jpg", "A～B.jpg", "橋台10.jpg", "橋台9.png", "メモ.txt"}) {
            test_support::write_bytes(folder_ + u'/' + u8(name), "x");
        }
    }

    // Collects the file names in job order, so a whole list can be compared in one assertion.
    static QStringList names(const SheetJob& job) {
        QStringList out;
        for (const PhotoItem& item : job.photos) {
            out.append(item.name());
        }
        return out;
    }

    QTemporaryDir tmp_;
    QString folder_;
};

TEST_F(FromFolder, DerivesSheetFromFolderAndParent) {
    // Given with a trailing separator and a detour: the job still names the folder itself.
    const SheetJob job = SheetJob::from_folder(folder_ + u8("/../全景/"));
    EXPECT_EQ(job.sheet_name, u8("全景"));
    EXPECT_EQ(job.minor, u8("全景"));
    EXPECT_EQ(job.major, u8("橋梁補修"));
    // The engine hands out paths in the platform's separators.
    EXPECT_EQ(job.source_dir, QDir::toNativeSeparators(folder_));
    // With the default sort, 橋台9 comes before 橋台10, and both come before A～B and 全景; メモ.txt is
    // left out.
    EXPECT_EQ(names(job),
              QStringList({u8("橋台9.png"), u8("橋台10.jpg"), u8("A～B.jpg"), u8("全景.jpg")}));
    for (const PhotoItem& item : job.photos) {
        EXPECT_EQ(item.path, QDir::toNativeSeparators(folder_ + u'/' + item.name()));
        // from_folder attaches no captions; a caption only exists when one is set later.
        EXPECT_FALSE(item.caption.has_value());
    }
    // These are the defaults the other arguments fall back to: the date is off, and the title,
    // caption and duplicate flags are on.
    EXPECT_EQ(job.kind, DEFAULT_KIND);
    EXPECT_FALSE(job.with_datetime);
    EXPECT_TRUE(job.with_major && job.with_minor && job.with_caption && job.strip_dup);
    EXPECT_EQ(job.date_format, DEFAULT_DATE_FORMAT);
}

TEST_F(FromFolder, WithoutSortKeepsNaturalOrder) {
    // The arguments, as the assertions read them, are kind 2, date shown, and false for the sort.
    // The unsorted list then starts with A～B.jpg rather than 橋台9.png.
    const SheetJob job = SheetJob::from_folder(folder_, 2, true, false);
    EXPECT_EQ(names(job),
              QStringList({u8("A～B.jpg"), u8("全景.jpg"), u8("橋台9.png"), u8("橋台10.jpg")}));
    EXPECT_EQ(job.kind, 2);
    EXPECT_TRUE(job.with_datetime);
}

// Gives one input path and the titles expected from it; an empty major means the folder has no
// named parent.
struct TitleCase {
    const char* folder;  // Windows paths; the folders need not exist
    const char* minor;
    const char* major;
};

class FromFolderTitle : public ::testing::TestWithParam<TitleCase> {};

// The title is the parent's name without its date; the root of a drive has no name.
TEST_P(FromFolderTitle, NamesFolderAndParent) {
    const TitleCase& c = GetParam();
    // These folders do not exist, so the photo list must come back empty, with no error.
    const SheetJob job = SheetJob::from_folder(u8(c.folder));
    EXPECT_EQ(job.minor, u8(c.minor)) << c.folder;
    EXPECT_EQ(job.sheet_name, u8(c.minor)) << c.folder;
    EXPECT_EQ(job.major, u8(c.major)) << c.folder;
    EXPECT_TRUE(job.photos.empty());
}

// The cases cover a parent dated as 2026_0514_ and another as 20260514_, a trailing backslash, and
// a folder directly under a drive root, which has no parent name. They also cover a lower-case
// drive with forward slashes and, on Windows only, UNC shares, whose share root counts as nameless
// too.
INSTANTIATE_TEST_SUITE_P(
    Paths, FromFolderTitle,
    ::testing::Values(TitleCase{"D:\\工事\\2026_0514_橋梁補修\\全景", "全景", "橋梁補修"},
                      TitleCase{"D:\\20260514_橋梁補修\\全景\\", "全景", "橋梁補修"},
                      TitleCase{"D:\\全景", "全景", ""}, TitleCase{"d:/全景/", "全景", ""}
#ifdef _WIN32
                      ,
                      TitleCase{"\\\\server\\share\\全景", "全景", ""},
                      TitleCase{"\\\\server\\share\\2026_0514_橋\\全景", "全景", "橋"}
#endif
                      ));

// name() takes the last component of backslash paths, of slash paths with a dot in a directory
// name, and of bare names. The caption, absent or empty, plays no part.
TEST(PhotoItemTest, NameIsLastComponent) {
    EXPECT_EQ((PhotoItem{u8("D:\\工事\\全景\\橋台A_2.jpg"), std::nullopt}.name()),
              u8("橋台A_2.jpg"));
    EXPECT_EQ((PhotoItem{u8("/photos/v1.2/桁.jpeg"), u8("")}.name()), u8("桁.jpeg"));
    EXPECT_EQ((PhotoItem{u8("a.png"), std::nullopt}.name()), u8("a.png"));
}

}  // namespace
