/*
 * Google Test cases for base::is_regular_file. It is true for a regular file and for a symbolic
 * link to one. It is false for a folder, a missing path, an empty string and a dangling link, and,
 * outside Windows, for a FIFO, a device, and links to either or to a folder. The link and FIFO
 * cases are compiled only when _WIN32 is not defined.
 */
#include "base/file_kind.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace {

TEST(FileKind, RegularFilesAndLinksToThemAreRegular) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A one-byte file, so the check is not about an empty file.
    const QString photo = dir.filePath("001.jpg");
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    EXPECT_TRUE(base::is_regular_file(photo));
    EXPECT_FALSE(base::is_regular_file(dir.path()));
    EXPECT_FALSE(base::is_regular_file(dir.filePath("missing.jpg")));
    // An empty path counts as not regular.
    EXPECT_FALSE(base::is_regular_file(QString()));
#ifndef _WIN32
    ASSERT_TRUE(QFile::link(photo, dir.filePath("link.jpg")));
    EXPECT_TRUE(base::is_regular_file(dir.filePath("link.jpg")));
    // The link points at a file that is never created, so it dangles.
    ASSERT_TRUE(QFile::link(dir.filePath("gone.jpg"), dir.filePath("dangling.jpg")));
    EXPECT_FALSE(base::is_regular_file(dir.filePath("dangling.jpg")));
#endif
}

#ifndef _WIN32
// Opening any of these to read a photo would block (a pipe) or never end (a device).
TEST(FileKind, PipesDevicesAndLinksToThemAreNot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("pipe.jpg");
    // The FIFO is only created, never opened, so the test itself cannot block on it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, dir.filePath("to_pipe.jpg")));
    ASSERT_TRUE(QFile::link("/dev/null", dir.filePath("to_null.jpg")));
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("to_folder.jpg")));
    for (const char* name : {"pipe.jpg", "to_pipe.jpg", "to_null.jpg", "to_folder.jpg"}) {
        // The failing name is printed with the expectation.
        EXPECT_FALSE(base::is_regular_file(dir.filePath(name))) << name;
    }
    EXPECT_FALSE(base::is_regular_file("/dev/null"));
}
#endif

}  // namespace
