/*
 * Table-driven tests for base::path_text. parent, file_name, stem, join and clean work on text
 * alone and give the same answers on every platform, whichever separators come in. same_path_key
 * and absolute follow the platform's name rules and are checked in separate _WIN32 and POSIX
 * branches.
 */
#include "base/path_text.h"

#include <gtest/gtest.h>

#include <QDir>

namespace pt = base::path_text;

namespace {

// One row: a path as it may arrive (either separator), and what each platform makes of it.
struct ParentCase {
    const char* path;
    // An empty string means the path has no parent: a root, a drive name, a bare relative name, or
    // empty input.
    const char* parent;
};

// Text-only helpers: the same answer on every platform, whatever separators come in.
const ParentCase PARENTS[] = {
    {"E:\\DCIM", "E:\\"},
    {"E:/DCIM", "E:/"},
    {"e:\\DCIM\\", "e:\\"},
    {"E:\\", ""},
    {"E:", ""},
    {"E:\\DCIM\\100MEDIA", "E:\\DCIM"},
    {"E:\\DCIM\\\\100MEDIA", "E:\\DCIM"},
    {"/a", "/"},
    {"/a/", "/"},
    {"/", ""},
    {"//", ""},
    {"/home/写真/現場A", "/home/写真"},
    {"\\\\server\\share\\現場", "\\\\server\\share"},
    {"\\\\server\\share", ""},
    {"//server/share/", ""},
    {"relative", ""},
    {"a/b", "a"},
    {"", ""},
};

// For example, the doubled separator in "E:\\DCIM\\\\100MEDIA" is skipped, giving "E:\\DCIM". The
// roots "E:\\", "/" and "\\\\server\\share" each give "".
TEST(PathText, ParentKeepsTheRootOfADriveOrTheFileSystem) {
    for (const ParentCase& row : PARENTS) {
        EXPECT_EQ(pt::parent(QString::fromUtf8(row.path)), QString::fromUtf8(row.parent))
            << row.path;
    }
}

// Trace: "E:\\DCIM\\100MEDIA" becomes "E:\\DCIM", then "E:\\", then "". Along the way no step may
// give a two-character "X:" name, and the last non-empty path must be a root.
TEST(PathText, GoingUpEndsAtTheRootAndNeverAtADriveRelativeName) {
    for (const char* start : {"E:\\DCIM\\100MEDIA", "/mnt/usb/DCIM", "\\\\srv\\share\\a\\b"}) {
        QString path = QString::fromUtf8(start);
        QString last = path;
        // The ten-step cap ends the loop if parent never reaches an empty string; the next check
        // then fails.
        for (int step = 0; step < 10 && !path.isEmpty(); ++step) {
            last = path;
            path = pt::parent(path);
            EXPECT_FALSE(path.size() == 2 && path[1] == u':')
                << start << " -> " << path.toStdString();
        }
        EXPECT_TRUE(path.isEmpty()) << start;
        EXPECT_TRUE(last == "E:\\" || last == "/" || last == "\\\\srv\\share")
            << last.toStdString();
    }
}

struct NameCase {
    const char* path;
    const char* file_name;
    const char* stem;
};

// A trailing separator still yields the folder's name. stem keeps a name starting with a dot whole
// (".hidden", "..jpg") and drops only the last extension of "a.b.jpg".
const NameCase NAMES[] = {
    {"C:\\写真\\001.JPG", "001.JPG", "001"},
    {"/p/a.b.jpg", "a.b.jpg", "a.b"},
    {"/p/folder/", "folder", "folder"},
    {"D:/x/.hidden", ".hidden", ".hidden"},
    {"..jpg", "..jpg", "..jpg"},
    {"50%2区間.jpg", "50%2区間.jpg", "50%2区間"},
};

TEST(PathText, FileNameAndStemTakeEitherSeparator) {
    for (const NameCase& row : NAMES) {
        const QString name = pt::file_name(QString::fromUtf8(row.path));
        EXPECT_EQ(name, QString::fromUtf8(row.file_name)) << row.path;
        EXPECT_EQ(pt::stem(name), QString::fromUtf8(row.stem)) << row.path;
    }
}

// Exactly one QDir::separator() is added, and only when the base does not already end in a
// separator. An empty base gives the name alone.
TEST(PathText, JoinAddsOneSeparatorOfThePlatform) {
    const QString sep = QDir::separator();
    EXPECT_EQ(pt::join("E:\\", "DCIM"), "E:\\DCIM");
    EXPECT_EQ(pt::join("/", "a"), "/a");
    EXPECT_EQ(pt::join("/p", "a"), "/p" + sep + "a");
    EXPECT_EQ(pt::join("", "a"), "a");
}

// A project made on Windows is cleaned the same on every platform.
TEST(PathText, CleanWritesAPathPlainlyWhateverItsSeparators) {
    // clean drops "." parts and doubled separators, and lets ".." remove the part before it. ".."
    // at a drive root is dropped. A relative path keeps the ".." it cannot resolve ("a/b/../../.."
    // gives ".."). In the "D:\\現場A/02_配筋" row the mixed separators come out as backslashes.
    const std::pair<const char*, const char*> rows[] = {
        {"D:\\現場A\\.\\", "D:\\現場A"},
        {"D:\\現場A\\.", "D:\\現場A"},
        {"D:\\現場A\\\\02_配筋\\", "D:\\現場A\\02_配筋"},
        {"D:/現場A/./02_配筋/", "D:/現場A/02_配筋"},
        {"D:\\現場A/02_配筋", "D:\\現場A\\02_配筋"},
        {"D:\\現場A\\..\\現場B", "D:\\現場B"},
        {"D:\\..\\現場B", "D:\\現場B"},
        {"D:\\", "D:\\"},
        {"D:\\.\\", "D:\\"},
        {"D:", "D:"},
        {"\\\\server\\share\\.\\現場\\\\", "\\\\server\\share\\現場"},
        {"\\\\server\\share\\", "\\\\server\\share"},
        {"/home/写真//現場A/./", "/home/写真/現場A"},
        {"/home/写真/現場A/.", "/home/写真/現場A"},
        {"/./", "/"},
        {"//", "/"},
        {"a/b/../../..", ".."},
        {"./", "."},
        {"", ""},
    };
    for (const auto& [path, cleaned] : rows) {
        EXPECT_EQ(pt::clean(QString::fromUtf8(path)), QString::fromUtf8(cleaned)) << path;
        // Cleaning a clean path changes nothing.
        EXPECT_EQ(pt::clean(QString::fromUtf8(cleaned)), QString::fromUtf8(cleaned)) << cleaned;
    }
}

// Platform rules: the key of a folder, and the absolute form.
TEST(PathText, SamePathKeyFollowsThePlatformsNameRules) {
    // Built on the temp folder so the paths are absolute.
    const QString base = QDir::tempPath();
    const QString mixed = base + "/Photos\\Sub";
    const QString lower = base + "/photos/sub";
#ifdef _WIN32
    // On Windows, case and separator style make no difference to the key.
    EXPECT_EQ(pt::same_path_key(mixed), pt::same_path_key(lower));
    EXPECT_EQ(pt::same_path_key("E:/DCIM/"), pt::same_path_key("e:\\dcim"));
    // A drive root's key is lower-case and keeps its backslash.
    EXPECT_EQ(pt::same_path_key("E:\\"), "e:\\");
    EXPECT_EQ(pt::absolute("E:/DCIM/../x"), "E:\\x");
#else
    // POSIX names differ by case, and "\" is an ordinary character of a name.
    EXPECT_NE(pt::same_path_key(base + "/A"), pt::same_path_key(base + "/a"));
    // On POSIX, "\\" is part of a name, so the mixed path is a different folder.
    EXPECT_NE(pt::same_path_key(mixed), pt::same_path_key(lower));
    // ".", ".." and a trailing separator are resolved before the key is made.
    EXPECT_EQ(pt::same_path_key(base + "/A/./b/../"), pt::same_path_key(base + "/A"));
    EXPECT_EQ(pt::absolute("/"), "/");
    EXPECT_EQ(pt::absolute("/a//b/"), "/a/b");
#endif
    // An empty path gives an empty key on every platform.
    EXPECT_TRUE(pt::same_path_key("").isEmpty());
}

}  // namespace
