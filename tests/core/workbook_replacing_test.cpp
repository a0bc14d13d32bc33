/*
 * Exercises base::write_replacing, which hands the writer a work file in the target's folder and
 * then puts that file in the target's place. set_before_replace installs a hook that runs between
 * the writing and the replacement. The tests show that a failure before the replacement keeps the
 * earlier file and removes the work file. They also check that folders and read-only folders are
 * refused with a message, and that writer errors speak of the target. Finally, work files of dead
 * processes writing the same output are swept, and SIGTERM or SIGINT during writing removes the
 * work file yet still ends the process.
 */
#include "base/write_replacing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "base/error.h"
#include "core/ooxml/workbook.h"
#include "support/paths.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

using base::Error;

namespace {

QByteArray read_bytes(const QString& path) {
    QFile file(path);
    // A marker for a missing file keeps an absent file from equalling empty expected content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void write_bytes(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QStringList all_files(const QString& dir) {
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

QString shipped_template() {
    return test_support::source_dir() + QStringLiteral("/resources/写真帳テンプレート.xlsx");
}

// A workbook edited in memory: one copied sheet with a text and a linked picture.
ooxml::Workbook edited_book() {
    // Copies the first sheet, fills it with text and a picture, and removes the original. A save
    // then writes a renamed sheet with a picture relationship, not the template unchanged.
    ooxml::Workbook wb = ooxml::Workbook::open(shipped_template());
    ooxml::Worksheet copy = wb.copy_sheet(wb.sheets().front(), QStringLiteral("写し"));
    copy.set_text(2, 2, QStringLiteral("橋台"));
    copy.add_linked_picture(QStringLiteral("file:///photos/a.jpg"),
                            ooxml::TwoCellAnchor{1, 0, 1, 0, 3, 0, 5, 0, 100, 100});
    wb.remove_sheet(wb.sheets().front());
    return wb;
}

class WriteReplacing : public ::testing::Test {
  protected:
    // Clears the hook even when a test ends early, so a throwing hook never reaches another test.
    void TearDown() override { base::set_before_replace({}); }
    QTemporaryDir dir;
};

// A failure between writing and replacing leaves the earlier workbook and the workbook in
// memory as they were: the retry writes exactly what an uninterrupted save writes.
TEST_F(WriteReplacing, AFailureBeforeTheReplacementKeepsTheEarlierFile) {
    const QString out = dir.filePath(QStringLiteral("写真帳.xlsx"));
    write_bytes(out, "the earlier workbook");
    // Files of the user that look like work files are left alone.
    write_bytes(out + QStringLiteral(".tmp"), "mine");
    write_bytes(out + QStringLiteral(".build.xlsx"), "mine too");

    ooxml::Workbook wb = edited_book();
    QString seen_work;
    // The hook sees the finished work file, which is non-empty because the writer has already run,
    // and the unchanged target. It then throws to simulate a failure just before the replacement.
    base::set_before_replace([&](const QString& work, const QString& target) {
        seen_work = work;
        EXPECT_EQ(target, out);
        EXPECT_GT(QFileInfo(work).size(), 0);
        throw Error(QStringLiteral("止めました"));
    });
    try {
        base::write_replacing(out, [&](const QString& work) { wb.save(work); });
        ADD_FAILURE() << "the save went through";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("止めました"));
    }
    EXPECT_EQ(read_bytes(out), QByteArray("the earlier workbook"));
    EXPECT_FALSE(QFileInfo::exists(seen_work));
    EXPECT_EQ(QFileInfo(seen_work).absolutePath(), QFileInfo(out).absolutePath());
    // Only the target and the user's two files remain. Names ending in .tmp or .build.xlsx that
    // this run did not make are not taken for leftovers.
    EXPECT_EQ(all_files(dir.path()),
              QStringList({QStringLiteral("写真帳.xlsx"), QStringLiteral("写真帳.xlsx.build.xlsx"),
                           QStringLiteral("写真帳.xlsx.tmp")}));

    base::set_before_replace({});
    // The retry must give the same bytes as saving a freshly built workbook, which shows that the
    // failed save left wb unchanged.
    base::write_replacing(out, [&](const QString& work) { wb.save(work); });
    const QString fresh = dir.filePath(QStringLiteral("fresh.xlsx"));
    edited_book().save(fresh);
    EXPECT_TRUE(read_bytes(out) == read_bytes(fresh));
    EXPECT_EQ(read_bytes(out + QStringLiteral(".tmp")), QByteArray("mine"));
}

TEST_F(WriteReplacing, TargetsThatCannotBeReplacedAreReportedAndKept) {
    const QString folder = dir.filePath(QStringLiteral("出力.xlsx"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/中身")));
    try {
        base::write_replacing(folder,
                                        [](const QString& work) { write_bytes(work, "x"); });
        ADD_FAILURE() << "a folder was replaced";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("フォルダ"))) << e.what();
    }
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/中身")).isDir());
    // all_files lists files only, so an empty list means no work file was left beside the refused
    // folder.
    EXPECT_EQ(all_files(dir.path()), QStringList());

    // A failure of the writer itself names the target, never the work file.
    const QString out = dir.filePath(QStringLiteral("book.xlsx"));
    write_bytes(out, "earlier");
    try {
        base::write_replacing(
            out, [](const QString& work) { throw Error(QStringLiteral("書けません: ") + work); });
        ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
        // The work path in the writer's message is replaced by the target in native separators,
        // which are backslashes on Windows.
        EXPECT_EQ(e.message(), QStringLiteral("書けません: ") + QDir::toNativeSeparators(out));
    }
    EXPECT_EQ(read_bytes(out), QByteArray("earlier"));
    EXPECT_EQ(all_files(dir.path()), QStringList({QStringLiteral("book.xlsx")}));
}

#ifndef _WIN32
TEST_F(WriteReplacing, AFolderThatRefusesWritingIsReported) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    const QString out = dir.filePath(QStringLiteral("book.xlsx"));
    write_bytes(out, "earlier");
    // Mode 0555 lets the folder be listed but not written, so no work file can be made beside the
    // target.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    EXPECT_THROW(
        base::write_replacing(out, [](const QString& w) { write_bytes(w, "x"); }), Error);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    EXPECT_EQ(read_bytes(out), QByteArray("earlier"));
}

// Work files of a build that was killed are removed by the next build of the same output;
// those of other outputs, and of processes that still run, stay.
TEST_F(WriteReplacing, LeftoversOfAKilledRunAreRemoved) {
    const QString out = dir.filePath(QStringLiteral("book.xlsx"));
    // Find the name a run of this test process gives its work file.
    QString own_work;
    base::write_replacing(out, [&](const QString& work) {
        own_work = QFileInfo(work).fileName();
        write_bytes(work, "x");
    });
    // Work names have four dash-separated parts. The fakes below keep the first two, put a process
    // id third and an arbitrary suffix fourth. With the second part replaced by 00000000, the file
    // belongs to another output and the next run of this output leaves it alone.
    const QStringList parts = own_work.split(u'-');
    ASSERT_EQ(parts.size(), 4) << own_work.toStdString();
    // The child exits at once and is reaped, so its id names a process that no longer runs.
    pid_t dead = ::fork();
    if (dead == 0) {
        ::_exit(0);
    }
    ::waitpid(dead, nullptr, 0);
    const QString stale = QStringLiteral("%1-%2-%3-abcdefgh.tmp").arg(parts[0], parts[1]).arg(dead);
    const QString running =
        QStringLiteral("%1-%2-%3-abcdefgh.tmp").arg(parts[0], parts[1]).arg(::getppid());
    const QString other_output =
        QStringLiteral("%1-00000000-%2-abcdefgh.tmp").arg(parts[0]).arg(dead);
    for (const QString& name : {stale, running, other_output}) {
        write_bytes(dir.filePath(name), "left");
    }
    base::write_replacing(out, [](const QString& work) { write_bytes(work, "y"); });
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(stale)));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(running)));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(other_output)));
    EXPECT_EQ(read_bytes(out), QByteArray("y"));
}

// SIGTERM while the work file is being written removes it and still ends the process.
TEST_F(WriteReplacing, StopSignalsRemoveTheWorkFile) {
    const QString out = dir.filePath(QStringLiteral("book.xlsx"));
    write_bytes(out, "earlier");
    for (const int sig : {SIGTERM, SIGINT}) {
        const pid_t child = ::fork();
        if (child == 0) {
            // In the child, the writer writes half a file and raises the signal; _exit is reached
            // only if the process survives it.
            base::write_replacing(out, [&](const QString& work) {
                write_bytes(work, "half");
                std::raise(sig);
            });
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child must die of that same signal rather than exit normally. Afterwards only the
        // untouched target may remain in the folder.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(all_files(dir.path()), QStringList({QStringLiteral("book.xlsx")}));
        EXPECT_EQ(read_bytes(out), QByteArray("earlier"));
    }
}
#endif

}  // namespace
