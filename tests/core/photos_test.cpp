/*
 * Tests the photo-name helpers: natural_key ordering and its split into text and number runs,
 * list_photos and detect_photo_folders on real temporary directories, strip_date_prefix,
 * make_caption, is_same_as_minor, sort_photos and kind_label. Parameterised suites push a table of
 * cases through a single assertion, so a new case needs only a new row. Folder tests build their
 * trees with touch and mkdir and then compare whole result lists, which checks membership and
 * order at once.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/photos.h"
#include "support/photo_fixtures.h"

using namespace photobook_core;

namespace {

// Turns a UTF-8 literal into a QString, so full-width, Arabic-Indic and astral characters in the
// case tables reach the code under test intact.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

QStringList u8list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* s : items) {
        out.append(u8(s));
    }
    return out;
}

// Writes a single byte because the listings select only by name and file type: No2.jpg holding
// just "x" is still listed.
void touch(const QString& path) {
    test_support::write_bytes(path, QByteArray("x"));
}

struct KeyCase {
    const char* a;
    const char* b;
    int expected;  // sign of a compared with b
};

class NaturalKeyOrder : public ::testing::TestWithParam<KeyCase> {};

TEST_P(NaturalKeyOrder, ComparesLikeAPerson) {
    const KeyCase& c = GetParam();
    // The three-way result is reduced to -1, 0 or 1 so it can be compared with the table's
    // expected sign.
    const auto order = natural_key(u8(c.a)) <=> natural_key(u8(c.b));
    const int sign = order < 0 ? -1 : (order > 0 ? 1 : 0);
    EXPECT_EQ(sign, c.expected) << c.a << " vs " << c.b;
    // Equality has to agree with the ordering: a case expected to compare equal must also be ==,
    // and any other case must not be.
    EXPECT_EQ(natural_key(u8(c.a)) == natural_key(u8(c.b)), c.expected == 0);
}

// Leading zeros do not count (a01 equals a1, 007 equals 7), and neither does letter case (ABC
// equals abc). A text that ends sooner sorts first (a before a1), and twenty-digit runs beyond the
// 64-bit range still compare by numeric value.
INSTANTIATE_TEST_SUITE_P(
    Cases, NaturalKeyOrder,
    ::testing::Values(KeyCase{"No2", "No10", -1}, KeyCase{"no1", "No2", -1},
                      KeyCase{"a01", "a1", 0}, KeyCase{"007", "7", 0},
                      KeyCase{"写真２", "写真１０", -1},  // full-width digits
                      KeyCase{"No٢", "No١٠", -1},         // Arabic-Indic digits
                      KeyCase{"p𝟐", "p10", -1},           // a digit outside the BMP
                      KeyCase{"x2", "x１０", -1},         // scripts mix by value
                      KeyCase{"a", "a1", -1}, KeyCase{"a1", "a1b", -1},
                      KeyCase{"9", "a", -1},  // a number before text: "" < "a"
                      KeyCase{"99999999999999999999", "100000000000000000000", -1},
                      KeyCase{"ABC", "abc", 0}, KeyCase{"İ", "i̇", 0},  // full lower-case mapping
                      KeyCase{"\xEF\xBD\x9E", "😀", -1}));              // by code point, not UTF-16

TEST(NaturalKeyTest, AlternatesTextAndNumber) {
    // 12ab３4: empty text, 12, "ab", the mixed-script run 34, empty text.
    const NaturalKey key = natural_key(u8("12ab３4"));
    const std::vector<std::pair<bool, QString>> expected{
        {false, ""}, {true, "12"}, {false, "ab"}, {true, "34"}, {false, ""}};
    // ASSERT rather than EXPECT, so the loop below never indexes parts past their real count.
    ASSERT_EQ(key.parts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(key.parts[i].is_number, expected[i].first) << i;
        EXPECT_EQ(key.parts[i].text, expected[i].second) << i;
    }
}

// Only jpg, jpeg and png in any letter case are kept: a.jpg.txt and notes.txt drop out, while
// .jpg, whose stem is empty, is kept and sorts first.
TEST(ListPhotosTest, KeepsPhotosInNaturalOrderOfStems) {
    QTemporaryDir dir;
    for (const char* name : {"No2.jpg", "No10.jpg", "no1.JPG", "a.jpg.txt", "Z.JPEG", "p.png",
                             "a-1.jpg", "a.jpg", ".jpg", "notes.txt"}) {
        touch(dir.filePath(u8(name)));
    }
    // A directory carrying a photo extension shows that entries are filtered by type as well as by
    // name.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.jpg")));
    // The stem decides: a before a-1 although "a." sorts after "a-" as a whole name.
    EXPECT_EQ(list_photos(dir.path()), u8list({".jpg", "a.jpg", "a-1.jpg", "no1.JPG", "No2.jpg",
                                               "No10.jpg", "p.png", "Z.JPEG"}));
}

#ifndef _WIN32
// Opening a pipe or a device to read a picture blocks the reader for ever.
TEST(ListPhotosTest, PipesDevicesAndLinksToThemAreNoPhotos) {
    QTemporaryDir dir;
    touch(dir.filePath("001.jpg"));
    // The pipe is created with read permission, so only its file type can keep it out of the list.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.jpg")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.filePath("pipe.jpg"), dir.filePath("to_pipe.jpg")));
    ASSERT_TRUE(QFile::link("/dev/null", dir.filePath("to_null.jpg")));
    // A link to a regular file is still a photo, so links are judged by their target: to_pipe and
    // to_null drop out, 002.jpg stays.
    ASSERT_TRUE(QFile::link(dir.filePath("001.jpg"), dir.filePath("002.jpg")));
    EXPECT_EQ(list_photos(dir.path()), u8list({"001.jpg", "002.jpg"}));
}
#endif

// A missing folder and an empty path both give an empty list; the test fails if either call
// throws.
TEST(ListPhotosTest, UnreadableFolderGivesNothing) {
    QTemporaryDir dir;
    EXPECT_TRUE(list_photos(dir.filePath(QStringLiteral("missing"))).isEmpty());
    EXPECT_TRUE(list_photos(QString()).isEmpty());
}

// Every subfolder except 空 holds one photo. The result shows that ボツ, Excel, " x ", THUMBS, ×, 予備
// and 削除 are excluded by name and 空 for being empty. The root's own.jpg does not add the root
// while subfolders qualify, and the rest come in natural order (2a before 10b).
TEST(DetectPhotoFoldersTest, SkipsExcludedAndEmptyFolders) {
    QTemporaryDir dir;
    QDir root(dir.path());
    for (const char* sub : {"ボツ", "Excel", " x ", "THUMBS", "×", "予備", "削除", "10b", "2a",
                            "01現場", "空", "x1"}) {
        ASSERT_TRUE(root.mkdir(u8(sub)));
        if (QString(u8(sub)) != u8("空")) {
            touch(root.filePath(u8(sub) + u8("/p.jpg")));
        }
    }
    touch(root.filePath(QStringLiteral("own.jpg")));
    // Results are absolute paths in native separators, so the expected list is built the same way.
    const QString base = QDir::toNativeSeparators(dir.path() + u'/');
    EXPECT_EQ(detect_photo_folders(dir.path()), QStringList({base + u8("01現場"), base + u8("2a"),
                                                             base + u8("10b"), base + u8("x1")}));
}

// With no qualifying subfolder, the root itself is returned if it holds photos. The relative input
// "site/" with its trailing slash comes back as a canonical absolute path without the slash.
TEST(DetectPhotoFoldersTest, RootWithOwnPhotosOnlyGivesItsAbsolutePath) {
    QTemporaryDir dir;
    QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("site/empty")));
    touch(root.filePath(QStringLiteral("site/a.png")));
    const QString previous = QDir::currentPath();
    // The relative path is resolved against the process-wide current directory, which is restored
    // straight after the call so later tests see the old one.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QStringList found = detect_photo_folders(QStringLiteral("site/"));
    QDir::setCurrent(previous);
    EXPECT_EQ(found, QStringList{
                         QDir::toNativeSeparators(QDir(dir.path()).canonicalPath() + u8("/site"))});
    // site/empty exists but holds nothing, and nowhere does not exist; both give empty lists.
    EXPECT_TRUE(detect_photo_folders(dir.filePath(QStringLiteral("site/empty"))).isEmpty());
    EXPECT_TRUE(detect_photo_folders(dir.filePath(QStringLiteral("nowhere"))).isEmpty());
}

struct TextCase {
    const char* in;
    const char* out;
};

class StripDatePrefix : public ::testing::TestWithParam<TextCase> {};

TEST_P(StripDatePrefix, RemovesLeadingDate) {
    EXPECT_EQ(strip_date_prefix(u8(GetParam().in)), u8(GetParam().out));
}

// A prefix goes only when it starts the name, its year is followed by a separator, and a digit
// group of at least three digits follows, as in the first three cases. A second group of two
// digits, a missing separator, or a date later in the name leaves the text unchanged. Repeated
// prefixes are all removed, full-width digits count, and ideographic spaces around the rest are
// trimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripDatePrefix,
    ::testing::Values(TextCase{"2026_0514_44-1現場", "44-1現場"},
                      TextCase{"20260514_44-1現場", "44-1現場"}, TextCase{"2026-514-A", "A"},
                      TextCase{"2026_0514_20260514_A", "A"}, TextCase{"2026_05_A", "2026_05_A"},
                      TextCase{"２０２６_０５１４_全景", "全景"},
                      TextCase{"20260514A", "20260514A"}, TextCase{"A_2026_0514_", "A_2026_0514_"},
                      TextCase{"2026_0514_　橋梁　", "橋梁"}));

struct CaptionCase {
    const char* fname;
    bool strip_dup;
    const char* caption;
};

class MakeCaption : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(MakeCaption, DerivesFromStem) {
    const CaptionCase& c = GetParam();
    EXPECT_EQ(make_caption(u8(c.fname), c.strip_dup), u8(c.caption)) << c.fname;
}

// With strip_dup set, one trailing counter is removed: _n, (n) after an ASCII or ideographic
// space, or -n with full-width digits. Only the last counter goes (A_1_2 gives A_1). Full-width
// parentheses, a counter inside the stem, and a stem that is nothing but _12 are kept. Folders
// with either separator are dropped, and so is only the last extension (a.b.jpg gives a.b).
INSTANTIATE_TEST_SUITE_P(
    Cases, MakeCaption,
    ::testing::Values(
        CaptionCase{"橋台A_2.jpg", true, "橋台A"}, CaptionCase{"全景 (3).JPG", true, "全景"},
        CaptionCase{"全景　(3).JPG", true, "全景"},  // ideographic space
        CaptionCase{"全景（3）.jpg", true, "全景（3）"}, CaptionCase{"_12.jpg", true, "_12"},
        CaptionCase{"A_1_2.jpg", true, "A_1"}, CaptionCase{"IMG_0001.JPG", true, "IMG"},
        CaptionCase{"橋脚-１２.png", true, "橋脚"}, CaptionCase{"A(2)B.jpg", true, "A(2)B"},
        CaptionCase{"橋台A_2.jpg", false, "橋台A_2"},
        CaptionCase{"D:\\工事\\全景\\橋台A_2.jpg", true, "橋台A"},
        CaptionCase{"/photos/v1.2/桁.jpeg", true, "桁"}, CaptionCase{"a.b.jpg", true, "a.b"}));

struct GroupCase {
    const char* name;
    const char* minor;
    bool same_as_minor;
};

class SameAsMinor : public ::testing::TestWithParam<GroupCase> {};

TEST_P(SameAsMinor, MatchesStemWithOrWithoutSuffix) {
    const GroupCase& c = GetParam();
    EXPECT_EQ(is_same_as_minor(u8(c.name), u8(c.minor)), c.same_as_minor) << c.name;
}

// A name belongs to the minor group when its stem equals the minor exactly or with one counter
// suffix added. The match is case-sensitive, and an empty minor matches nothing, not even a stem
// that is only a counter.
INSTANTIATE_TEST_SUITE_P(Cases, SameAsMinor,
                         ::testing::Values(GroupCase{"全景.jpg", "全景", true},
                                           GroupCase{"全景_3.jpg", "全景", true},
                                           GroupCase{"全景(2).jpg", "全景", true},
                                           GroupCase{"/a/全景 (2).png", "全景", true},
                                           GroupCase{"全景A.jpg", "全景", false},
                                           GroupCase{"Zenkei.jpg", "zenkei", false},
                                           GroupCase{"全景.jpg", "", false},
                                           GroupCase{"_3.jpg", "", false}));

// The subtitle's files go after all others, in the order 全景, 全景(2), 全景_3, and 橋台9 precedes 橋台10 by
// number. The ASCII, wave-dash and full-width tildes are distinct characters and land in ascending
// code-point order.
TEST(SortPhotosTest, OrdersByGroupThenNaturalKey) {
    const QStringList files = u8list({"全景_3.jpg", "A～B.jpg", "全景.jpg", "橋台10.jpg",
                                      "全景(2).jpg", "A~B.jpg", "橋台9.jpg", "A〜B.jpg"});
    EXPECT_EQ(sort_photos(files, u8("全景")),
              u8list({"橋台9.jpg", "橋台10.jpg", "A~B.jpg", "A〜B.jpg", "A～B.jpg", "全景.jpg",
                      "全景(2).jpg", "全景_3.jpg"}));
    // Without a subtitle nothing goes last.
    EXPECT_EQ(sort_photos(u8list({"全景.jpg", "A～B.jpg", "橋台.jpg"}), QString()),
              u8list({"全景.jpg", "橋台.jpg", "A～B.jpg"}));
}

// a1, a01 and A1 have equal keys because zeros and case do not count, so either input order comes
// out unchanged: the sort is stable.
TEST(SortPhotosTest, EqualKeysKeepGivenOrder) {
    EXPECT_EQ(sort_photos(u8list({"a1.jpg", "a01.jpg", "A1.png"}), QString()),
              u8list({"a1.jpg", "a01.jpg", "A1.png"}));
    EXPECT_EQ(sort_photos(u8list({"A1.png", "a01.jpg", "a1.jpg"}), QString()),
              u8list({"A1.png", "a01.jpg", "a1.jpg"}));
}

TEST(KindLabelTest, NamesTheForm) {
    // The label is the photo count followed by 枚帳票, and a two-digit count is written as it is.
    EXPECT_EQ(kind_label(3), u8("3枚帳票"));
    EXPECT_EQ(kind_label(12), u8("12枚帳票"));
}

}  // namespace
