// What a commit does to a photo when the disk or the volume works against it: a full disk
// during a date write, and moves across volumes.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "base/error.h"
#include "base/write_replacing.h"
#include "renamer/commit_run.h"
#include "renamer/commit_settle.h"
#include "renamer/exif_date_write.h"
#include "renamer/file_move.h"
#include "renamer/file_times.h"
#include "renamer/row_data.h"
#include "support/exif_photos.h"

using namespace renamer;
using namespace test_support;

namespace {

const LocalDateTime NEW_DT = LocalDateTime::make(QDate(2024, 5, 6), 7, 8, 9);

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_all(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList names(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Turns the write fault off whatever the test's outcome.
struct FaultGuard {
    explicit FaultGuard(int nth) { base::set_write_fault(nth); }
    ~FaultGuard() { base::set_write_fault(0); }
};

struct CopyGuard {
    CopyGuard() { set_always_copy(true); }
    ~CopyGuard() { set_always_copy(false); }
};

// A small photo (about 10 KB) and one of several megabytes, so that the fault strikes in
// the first chunk of one and a later chunk of the other.
struct PhotoCase {
    const char* name;
    int padding;
    int fault_at;
};

class FullDisk : public ::testing::TestWithParam<PhotoCase> {};

}  // namespace

TEST_P(FullDisk, DateWriteLeavesThePhotoAsItWasAndIsCountedAsFailed) {
    const PhotoCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    // Bytes after the end of the image are kept by a date write like any other.
    const QByteArray before =
        exif_photo_bytes(QString::fromLatin1(c.name)) + QByteArray(c.padding, char(0x5a));
    write_all(path, before);

    {
        FaultGuard fault(c.fault_at);
        try {
            write_capture_datetime(path, NEW_DT);
            FAIL() << "a full disk went unnoticed";
        } catch (const base::Error& e) {
            EXPECT_FALSE(e.message().isEmpty());
            // The reason is given in Japanese before any system text.
            EXPECT_GT(e.message().at(0).unicode(), 0x7f) << e.message().toStdString();
        }
    }
    EXPECT_EQ(read_all(path), before);
    EXPECT_EQ(names(dir.path()), QStringList{QString::fromLatin1(c.name)});

    // Through a commit: counted as failed, the date stays pending, nothing left behind.
    PendingEntry e;
    e.path = path;
    std::tie(e.orig_stem, e.ext) = split_name(QString::fromLatin1(c.name));
    e.stem = e.orig_stem;
    e.dt = NEW_DT;
    CommitControl control;
    CommitOutcome out;
    {
        // The journal is written twice before the first date (at the start and once every
        // file step is done); the fault strikes the photo after them.
        FaultGuard fault(c.fault_at + 2);
        out = run_commit({e}, dir.path(), QStringLiteral("underscore"), 2, control);
    }
    EXPECT_EQ(out.dt_written, 0);
    ASSERT_EQ(out.failures.size(), 1u);
    EXPECT_EQ(out.failures[0].path, path);
    EXPECT_EQ(read_all(path), before);
    EXPECT_EQ(names(dir.path()), QStringList{QString::fromLatin1(c.name)});
    const std::vector<PendingEntry> kept = settled_entries({e}, out);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].dt, NEW_DT);
}

INSTANTIATE_TEST_SUITE_P(Photos, FullDisk,
                         ::testing::Values(PhotoCase{"small.jpg", 0, 1},
                                           PhotoCase{"large.jpg", 5 << 20, 3}));

TEST(MoveAcrossVolumes, CopyIsVerifiedKeepsTheTimeAndRemovesTheSource) {
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("a.jpg"));
    const QByteArray bytes = exif_photo_bytes(QStringLiteral("a"));
    write_all(from, bytes);
    const LocalDateTime when = LocalDateTime::make(QDate(2019, 8, 7), 6, 5, 4, 321000);
    set_file_times(from, when);
    const QDateTime modified = QFileInfo(from).lastModified();
    QDir().mkpath(dir.filePath(QStringLiteral("other")));
    const QString to = dir.filePath(QStringLiteral("other/b.jpg"));

    CopyGuard copy;
    move_file(from, to);
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_EQ(read_all(to), bytes);
    EXPECT_EQ(QFileInfo(to).lastModified(), modified);
}

TEST(MoveAcrossVolumes, FailedCopyLeavesTheSourceAndNoPartialCopy) {
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("a.jpg"));
    const QByteArray bytes = exif_photo_bytes(QStringLiteral("a")) + QByteArray(3 << 20, 'x');
    write_all(from, bytes);
    QDir().mkpath(dir.filePath(QStringLiteral("other")));
    const QString to = dir.filePath(QStringLiteral("other/a.jpg"));

    CopyGuard copy;
    FaultGuard fault(2);
    EXPECT_THROW(move_file(from, to), base::Error);
    EXPECT_EQ(read_all(from), bytes);
    EXPECT_TRUE(names(dir.filePath(QStringLiteral("other"))).isEmpty());
}

TEST(MoveAcrossVolumes, NeverReplacesWhatIsThere) {
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("a.jpg"));
    const QString to = dir.filePath(QStringLiteral("b.jpg"));
    write_all(from, "A");
    write_all(to, "B");
    for (const bool across : {false, true}) {
        set_always_copy(across);
        EXPECT_THROW(move_file(from, to), base::Error);
        EXPECT_EQ(read_all(from), QByteArray("A"));
        EXPECT_EQ(read_all(to), QByteArray("B"));
    }
    set_always_copy(false);
}
