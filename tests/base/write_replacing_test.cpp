// What a replaced file keeps of the one it replaces: permissions, owner, extended
// attributes (on Windows its attributes); and a file the user made read-only stays as it is.
#include "base/write_replacing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "base/error.h"
#include "base/kept_metadata.h"
#include "base/windows_api.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace {

QByteArray read_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void write_bytes(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QStringList all_files(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

void replace_with(const QString& target, const QByteArray& data) {
    base::write_file_replacing(target, data);
}

void make_read_only(const QString& path) {
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

}  // namespace

// Read-only in every form the user can make it: refused with the usual message, the file
// byte for byte and read-only as it was, no work file left.
TEST(WriteReplacingKeeps, ReadOnlyTargetsAreRefusedAndStayReadOnly) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("写真.jpg"));
    write_bytes(target, "original");
    make_read_only(target);
    ASSERT_TRUE(base::is_read_only(target));
    try {
        replace_with(target, "new");
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const base::Error& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("「%1」に書き込めません: 読み取り専用に設定されています")
                      .arg(QDir::toNativeSeparators(target)));
    }
    EXPECT_EQ(read_bytes(target), QByteArray("original"));
    EXPECT_TRUE(base::is_read_only(target));
    EXPECT_FALSE(QFileInfo(target).permissions() & QFileDevice::WriteOwner);
    EXPECT_EQ(all_files(dir.path()), QStringList{QStringLiteral("写真.jpg")});
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(base::is_read_only(target));
    EXPECT_FALSE(base::is_read_only(dir.filePath(QStringLiteral("none.jpg"))));
}

#ifndef _WIN32
namespace {

mode_t mode_of(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct ModeCase {
    mode_t mode;
    bool replaced;  // else refused as read-only
};

}  // namespace

// The mode the program decides on is the target's own: no wider, no narrower. Checked by
// the bits, so that it holds for the superuser too, whom the system lets write anything.
TEST(WriteReplacingKeeps, TheTargetsPermissionsAreKept) {
    const ModeCase cases[] = {{0600, true}, {0640, true}, {0644, true},  {0660, true}, {0666, true},
                              {0620, true}, {0200, true}, {0400, false}, {0444, false}};
    const mode_t old_mask = ::umask(022);
    for (const ModeCase& c : cases) {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("file"));
        write_bytes(target, "old");
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.mode), 0);
        bool threw = false;
        try {
            replace_with(target, "new");
        } catch (const base::Error&) {
            threw = true;
        }
        EXPECT_EQ(threw, !c.replaced) << std::oct << c.mode;
        EXPECT_EQ(read_bytes(target), c.replaced ? QByteArray("new") : QByteArray("old"));
        EXPECT_EQ(mode_of(target), c.mode) << std::oct << c.mode;
        EXPECT_EQ(all_files(dir.path()).size(), 1);
    }
    ::umask(old_mask);
    // A new file gets what the umask allows, as any program's.
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    replace_with(fresh, "new");
    EXPECT_EQ(mode_of(fresh), mode_t(0666 & ~old_mask));
}

// While the new content is written its file is no more open to others than the target.
TEST(WriteReplacingKeeps, ThePrivateContentIsNeverInAWiderFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("private"));
    write_bytes(target, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);
    mode_t while_written = 0777;
    base::write_replacing(target, [&](const QString& work) {
        while_written = mode_of(work);
        write_bytes(work, "secret");
    });
    EXPECT_EQ(while_written & 077, mode_t(0));
    EXPECT_EQ(mode_of(target), mode_t(0600));
}

TEST(WriteReplacingKeeps, OwnerAndGroupAreKeptWhereTheSystemAllows) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser may give a file to another user";
    }
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("theirs"));
    write_bytes(target, "old");
    ASSERT_EQ(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    replace_with(target, "new");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, uid_t(65534));
    EXPECT_EQ(st.st_gid, gid_t(65534));
    EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
    EXPECT_EQ(read_bytes(target), QByteArray("new"));
}
#endif

#ifdef __linux__
TEST(WriteReplacingKeeps, ExtendedAttributesAreKept) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("tagged"));
    write_bytes(target, "old");
    const QByteArray name = QFile::encodeName(target);
    const QByteArray value("site=現場A\0binary\x01", 18);
    if (::setxattr(name.constData(), "user.kanamiru.test", value.constData(),
                   std::size_t(value.size()), 0) != 0) {
        GTEST_SKIP() << "this file system keeps no user attributes";
    }
    ASSERT_EQ(::setxattr(name.constData(), "user.empty", "", 0, 0), 0);
    replace_with(target, "new");
    char got[64] = {};
    const ssize_t size = ::getxattr(name.constData(), "user.kanamiru.test", got, sizeof got);
    ASSERT_EQ(size, value.size());
    EXPECT_EQ(QByteArray(got, int(size)), value);
    EXPECT_EQ(::getxattr(name.constData(), "user.empty", got, sizeof got), 0);
    EXPECT_EQ(read_bytes(target), QByteArray("new"));
}
#endif

#ifdef _WIN32
// ReplaceFileW carries the attributes the user gave the file over to its new content.
TEST(WriteReplacingKeeps, WindowsAttributesAreKept) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("hidden.ini"));
    write_bytes(target, "old");
    const std::wstring name = QDir::toNativeSeparators(target).toStdWString();
    ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    replace_with(target, "new");
    const DWORD attributes = GetFileAttributesW(name.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(read_bytes(target), QByteArray("new"));
    EXPECT_EQ(all_files(dir.path()).size(), 1);
}
#endif
