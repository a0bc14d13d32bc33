/*
 * Tests how a project's JSON is relinked when its folder has moved. remap_root returns a new
 * document in which every string, whether a value or an object key and however deeply nested, that
 * starts with the missing folder has that head replaced by the chosen folder. The match ignores
 * case and separator differences, and the chosen folder is written in the requested PathStyle.
 * clean_folder, relink_key and swap_head are the steps it is built from. missing_roots picks the
 * folders to ask for, and the last test runs them in the order the project commands use.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "project_store/relink.h"

using nlohmann::ordered_json;
using namespace project_store;

namespace {

// Converts to std::string so that EXPECT_EQ prints readable text when it fails.
std::string s(const QString& text) {
    return text.toStdString();
}

// One stored path and the text remap_root must turn it into. Entries whose two fields are equal
// must pass through unchanged.
struct Swap {
    const char* stored;
    const char* expected;
};

// The folder D:\現場A is missing and the user picked E:\写真\現場A.
const Swap WORKED_EXAMPLE[] = {
    {"D:\\現場A", "E:\\写真\\現場A"},
    {"D:\\現場A\\着手前\\001.jpg", "E:\\写真\\現場A\\着手前\\001.jpg"},
    {"d:/現場a/完成", "E:\\写真\\現場A/完成"},
    {"D:\\現場AB", "D:\\現場AB"},
    {"D:\\現場AB\\001.jpg", "D:\\現場AB\\001.jpg"},
    {"F:\\別の場所", "F:\\別の場所"},
    {"外観 南側から", "外観 南側から"},
    {"", ""},
};

// The same rewrite must hold for values (in lists and objects) and for object keys.
ordered_json example_data(bool rewritten) {
    // Each text appears twice: once as a list element, and once as an object key whose value holds
    // the text again beside true, null and 3. This checks that keys, nested values and non-strings
    // are handled together.
    ordered_json values = ordered_json::array();
    ordered_json keyed = ordered_json::object();
    for (const Swap& swap : WORKED_EXAMPLE) {
        const char* text = rewritten ? swap.expected : swap.stored;
        values.push_back(text);
        keyed[text] = ordered_json::array({text, true, nullptr, 3});
    }
    // Entry 0, the folder itself, also serves as rename.root_dir and photobook.root.
    return {{"format", 1},
            {"rename", {{"root_dir", values[0]}, {"pending", values}}},
            {"photobook", {{"root", values[0]}, {"photos", keyed}}}};
}

}  // namespace

// The old folder is given with a trailing separator, with lower case and slashes, and with a "."
// segment; all four must give the same result. Comparing the dumps also checks key order.
// "d:/現場a/完成" keeps its tail "/完成" as stored. "D:\現場AB" does not match, because the character
// after the head is not a separator.
TEST(RemapRoot, RewritesTheWorkedExampleInValuesAndKeys) {
    const ordered_json data = example_data(false);
    const ordered_json copy = data;
    for (const char* old : {"D:\\現場A", "D:\\現場A\\", "d:/現場a/", "D:\\現場A\\.\\"}) {
        const ordered_json out =
            remap_root(data, QString::fromUtf8(old), "E:\\写真\\現場A", PathStyle::Windows);
        EXPECT_EQ(out.dump(1), example_data(true).dump(1)) << old;
    }
    // The input document itself is left as it was.
    EXPECT_EQ(data, copy);
}

// "E:/写真//現場A/" is cleaned to "E:\写真\現場A" before it is joined to the tail "\001.jpg".
TEST(RemapRoot, ChosenFolderIsCleanedAsAWindowsPath) {
    // Qt's folder dialog answers with forward slashes on Windows.
    const ordered_json out = remap_root(ordered_json::array({"D:\\現場A\\001.jpg"}), "D:\\現場A",
                                        "E:/写真//現場A/", PathStyle::Windows);
    EXPECT_EQ(out, ordered_json::array({"E:\\写真\\現場A\\001.jpg"}));
}

// Here the tail's separators follow the target style too, so "\着手前\001.jpg" becomes
// "/着手前/001.jpg". The new folder's trailing slash is dropped.
TEST(RemapRoot, WindowsProjectOpenedOnAPosixSystemGetsSlashes) {
    const ordered_json data = {
        {"photobook",
         {{"root", "D:\\現場A"},
          {"photos", {{"D:\\現場A\\着手前", {{"D:\\現場A\\着手前\\001.jpg", true, nullptr}}}}}}},
        {"rename", {{"pending", {{{"move", "d:/現場a/完成"}}}}}}};
    const ordered_json out = remap_root(data, "D:\\現場A", "/home/u/写真/現場A/", PathStyle::Posix);
    const ordered_json expected = {
        {"photobook",
         {{"root", "/home/u/写真/現場A"},
          {"photos",
           {{"/home/u/写真/現場A/着手前",
             {{"/home/u/写真/現場A/着手前/001.jpg", true, nullptr}}}}}}},
        {"rename", {{"pending", {{{"move", "/home/u/写真/現場A/完成"}}}}}}};
    EXPECT_EQ(out.dump(1), expected.dump(1));
}

TEST(RemapRoot, PosixProjectOpenedOnWindowsGetsBackslashes) {
    const ordered_json out = remap_root(ordered_json::array({"/home/u/現場A/着手前/001.jpg"}),
                                        "/home/u/現場A", "E:/写真/現場A", PathStyle::Windows);
    EXPECT_EQ(out, ordered_json::array({"E:\\写真\\現場A\\着手前\\001.jpg"}));
}

TEST(RemapRoot, PosixProjectOnAPosixSystemKeepsBackslashesInNames) {
    // A backslash is an ordinary character of a POSIX file name.
    const ordered_json out = remap_root(ordered_json::array({"/mnt/old/現場A/a\\b.jpg"}),
                                        "/mnt/old/現場A", "/srv/現場A", PathStyle::Posix);
    EXPECT_EQ(out, ordered_json::array({"/srv/現場A/a\\b.jpg"}));
}

// The cleaned root keeps no trailing separator ("/" stays "/", "E:\" becomes "E:"). So
// "/old/a/b.jpg" becomes "/a/b.jpg", and "/old" itself becomes "/".
TEST(RemapRoot, IntoARootFolderGivesNoDoubleSeparator) {
    EXPECT_EQ(
        remap_root(ordered_json::array({"/old/a/b.jpg", "/old"}), "/old", "/", PathStyle::Posix),
        ordered_json::array({"/a/b.jpg", "/"}));
    EXPECT_EQ(
        remap_root(ordered_json::array({"D:\\old\\b.jpg"}), "D:\\old", "E:\\", PathStyle::Windows),
        ordered_json::array({"E:\\b.jpg"}));
}

// The single-backslash path does not match the share "\\nas\..." and stays as it is.
TEST(RemapRoot, NetworkSharesKeepTheirLeadingDoubleBackslash) {
    const ordered_json out = remap_root(
        ordered_json::array({"\\\\nas\\写真\\現場A\\001.jpg", "\\nas\\写真\\現場A\\001.jpg"}),
        "\\\\nas\\写真\\現場A\\", "E:\\現場A", PathStyle::Windows);
    EXPECT_EQ(out, ordered_json::array({"E:\\現場A\\001.jpg", "\\nas\\写真\\現場A\\001.jpg"}));
}

TEST(RemapRoot, NumbersBooleansAndNullStay) {
    const ordered_json data = {{"a", 1}, {"b", 2.5}, {"c", false}, {"d", nullptr}};
    EXPECT_EQ(remap_root(data, "D:\\x", "E:\\y", PathStyle::Windows).dump(), data.dump());
}

struct CleanCase {
    const char* path;
    PathStyle style;
    const char* expected;
};

class CleanFolder : public ::testing::TestWithParam<CleanCase> {};

// The cases show that ".." cannot climb above the root ("\..\a" gives "\a"). They also show that a
// drive root loses its backslash, while "\" and "/" stay as they are.
TEST_P(CleanFolder, NormalisesAndDropsTrailingSeparators) {
    EXPECT_EQ(s(clean_folder(QString::fromUtf8(GetParam().path), GetParam().style)),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanFolder,
    ::testing::Values(CleanCase{"D:\\a\\.\\b\\..\\c\\\\", PathStyle::Windows, "D:\\a\\c"},
                      CleanCase{"D:/a//b/", PathStyle::Windows, "D:\\a\\b"},
                      CleanCase{"D:\\", PathStyle::Windows, "D:"},
                      CleanCase{"\\\\nas\\share\\x\\", PathStyle::Windows, "\\\\nas\\share\\x"},
                      CleanCase{"\\..\\a", PathStyle::Windows, "\\a"},
                      CleanCase{"\\", PathStyle::Windows, "\\"},
                      CleanCase{"/home//u/./x/", PathStyle::Posix, "/home/u/x"},
                      CleanCase{"/", PathStyle::Posix, "/"}));

// old_key is computed once by relink_key and reused for each path. The tail keeps its own case and
// separators. A longer name ("Photos2") or a shorter one ("Phot") is not a match.
TEST(SwapHead, ComparesWithoutCaseAndSeparatorDifferencesButKeepsTheRest) {
    const QString old_key = relink_key("D:\\Photos");
    EXPECT_EQ(s(swap_head("d:/PHOTOS/Sub/File.JPG", old_key, "E:\\New")), "E:\\New/Sub/File.JPG");
    EXPECT_EQ(s(swap_head("D:\\Photos2", old_key, "E:\\New")), "D:\\Photos2");
    EXPECT_EQ(s(swap_head("D:\\Phot", old_key, "E:\\New")), "D:\\Phot");
}

// relink_key must produce exactly one character per stored character, including the surrogate pair
// of 𠮷. That way the length of a matched key prefix is also the length of the head in the stored
// text.
TEST(CaseAndSeparatorForm, KeepsTheLength) {
    // U+0130 lower-cases to two characters with full case mapping; a prefix of the
    // normalised text must still line up with the stored text.
    const QString text = QString::fromUtf8("D:/İSTANBUL/写真/𠮷野家");
    EXPECT_EQ(relink_key(text).size(), text.size());
    EXPECT_EQ(s(relink_key("D:/Ab/Cd")), "d:\\ab\\cd");
}

// Folders are listed photobook.root first, then rename.root_dir. When two spellings are the same
// folder, only the first spelling is kept, as the second and third checks show. Existing folders,
// empty strings, non-strings and wrongly shaped sections yield nothing.
TEST(MissingRoots, ListsMissingTopFoldersOnceWithThePhotobookFirst) {
    QTemporaryDir dir;
    const std::string existing = dir.path().toStdString();
    const auto project = [](ordered_json book_root, ordered_json rename_root) {
        return ordered_json{{"format", 1},
                            {"rename", {{"root_dir", rename_root}}},
                            {"photobook", {{"root", book_root}}}};
    };
    const auto missing = [](const ordered_json& data) {
        return missing_roots(data).join('|').toStdString();
    };
    EXPECT_EQ(missing(project("D:\\現場A", "D:\\現場B")), "D:\\現場A|D:\\現場B");
    EXPECT_EQ(missing(project("D:\\現場A", "d:/現場a")), "D:\\現場A");
    EXPECT_EQ(missing(project("d:/現場a", "D:\\現場A")), "d:/現場a");
    EXPECT_EQ(missing(project(existing, "D:\\現場B")), "D:\\現場B");
    EXPECT_EQ(missing(project(existing, existing)), "");
    EXPECT_EQ(missing(project("", nullptr)), "");
    EXPECT_EQ(missing(project(3, true)), "");
    EXPECT_EQ(missing(project(ordered_json::array({"D:\\x"}), ordered_json::object())), "");
    EXPECT_EQ(missing({{"rename", "D:\\x"}, {"photobook", {"D:\\x"}}}), "");
    EXPECT_EQ(missing({{"rename", {{"root_dir", "D:\\x"}}}}), "D:\\x");
    EXPECT_EQ(missing(ordered_json::array()), "");
}

TEST(RelinkLoop, SharedFolderIsAskedOnceAndASecondFolderNext) {
    // What the project commands do: remap the first missing folder, look again.
    QTemporaryDir dir;
    const QString a = dir.filePath("a");
    const QString b = dir.filePath("b");
    QDir().mkpath(a);
    QDir().mkpath(b);
    ordered_json data = {{"rename", {{"root_dir", "D:\\現場A"}}},
                         {"photobook", {{"root", "d:/現場a"}}}};
    // Both spellings are one folder, so one remap fixes both.
    EXPECT_EQ(missing_roots(data).size(), 1);
    data = remap_root(data, missing_roots(data).front(), a);
    EXPECT_TRUE(missing_roots(data).isEmpty());

    data = {{"rename", {{"root_dir", "D:\\現場B"}}}, {"photobook", {{"root", "D:\\現場A"}}}};
    // The photobook's D:\現場A is listed first. After remapping it, only D:\現場B remains, so the
    // caller asks again.
    data = remap_root(data, missing_roots(data).front(), a);
    EXPECT_EQ(missing_roots(data), QStringList{"D:\\現場B"});
    data = remap_root(data, missing_roots(data).front(), b);
    EXPECT_TRUE(missing_roots(data).isEmpty());
    // With no style given, the stored folder uses native separators.
    EXPECT_EQ(data["rename"]["root_dir"], QDir::toNativeSeparators(b).toStdString());
}
