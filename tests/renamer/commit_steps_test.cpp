#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "base/path_text.h"
#include "exif_readback.h"
#include "file_time_readback.h"
#include "renamer/commit_names.h"
#include "renamer/commit_plan.h"
#include "renamer/commit_run.h"
#include "renamer/commit_settle.h"
#include "renamer/file_move.h"
#include "renamer/file_times.h"
#include "renamer/row_data.h"
#include "support/exif_photos.h"
#include "support/linux_tools.h"
#include "support/photo_fixtures.h"

using namespace renamer;
using namespace test_support;
namespace pt = base::path_text;

namespace {

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A photo tree in a temporary folder; every photo's bytes name the photo it started as.
class Tree {
  public:
    QString path(const QString& rel) const { return dir.filePath(rel); }
    QString root() const { return dir.path(); }
    QString photo(const QString& rel) {
        const QString p = path(rel);
        QDir().mkpath(QFileInfo(p).path());
        write_exif_photo(p, rel);
        return p;
    }
    // The photo that started as `origin` lies at `rel` now.
    bool holds(const QString& rel, const QString& origin) const {
        return read_all(path(rel)) == exif_photo_bytes(origin);
    }
    QStringList names(const QString& rel = {}) const {
        return QDir(rel.isEmpty() ? root() : path(rel))
            .entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QTemporaryDir dir;
};

PendingEntry entry(const QString& path, const QString& stem, const QString& move = {},
                   bool del = false) {
    PendingEntry e;
    e.path = path;
    std::tie(e.orig_stem, e.ext) = split_name(pt::file_name(path));
    e.stem = stem;
    e.move = move;
    e.delete_ = del;
    return e;
}

void add(PendingStore& store, const PendingEntry& e) {
    store.put(pending_key(e.path), e);
}

// A commit as the tab runs it, with the store settled afterwards; vanished receives the
// photos not found whose changes stay pending.
CommitOutcome run(PendingStore& store, const QString& root, const QString& style = "underscore",
                  int start = 2, std::vector<QString>* vanished = nullptr) {
    std::vector<PendingEntry> entries;
    for (const auto& [key, e] : store) {
        entries.push_back(e);
    }
    CommitControl control;
    CommitOutcome r = run_commit(entries, root, style, start, control);
    store.clear();
    for (const PendingEntry& e : settled_entries(entries, r, vanished)) {
        store.put(pending_key(e.path), e);
    }
    return r;
}

std::string why(const CommitOutcome& r) {
    QString text;
    for (const PhotoFailure& f : r.failures) {
        text += f.path + QStringLiteral(": ") + f.reason + QStringLiteral("\n");
    }
    return text.toStdString();
}

// Nothing lost, nothing doubled, nothing left under a temporary name.
void expect_same_photos(const Tree& tree, const QStringList& before) {
    EXPECT_EQ(tree_image_hashes(tree.root()), before);
    EXPECT_TRUE(files_named_like(tree.root(), QString::fromLatin1(TEMP_PREFIX)).isEmpty());
}

struct DupCase {
    const char* style;
    int start;
    QStringList expected;
};

class EqualNames : public ::testing::TestWithParam<DupCase> {};

}  // namespace

TEST_P(EqualNames, FirstPendingGetsThePlainName) {
    const DupCase c = GetParam();
    Tree tree;
    PendingStore store;
    // Pending in the order c, a, b: the plain name goes to c.
    for (const char* name : {"c.jpg", "a.jpg", "b.jpg"}) {
        add(store, entry(tree.photo(QString::fromLatin1(name)), QStringLiteral("測点No1")));
    }
    const QStringList before = tree_image_hashes(tree.root());
    const CommitOutcome r = run(store, tree.root(), QString::fromLatin1(c.style), c.start);
    ASSERT_FALSE(r.failed()) << why(r);
    EXPECT_EQ(r.renamed, 3);
    EXPECT_EQ(tree.names(), c.expected);
    EXPECT_TRUE(tree.holds(c.expected.contains(QStringLiteral("測点No1.jpg"))
                               ? QStringLiteral("測点No1.jpg")
                               : c.expected[0],
                           QStringLiteral("c.jpg")));
    expect_same_photos(tree, before);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, EqualNames,
    ::testing::Values(DupCase{"underscore", 2, {"測点No1.jpg", "測点No1_2.jpg", "測点No1_3.jpg"}},
                      DupCase{
                          "paren_space", 1, {"測点No1 (1).jpg", "測点No1 (2).jpg", "測点No1.jpg"}},
                      DupCase{"paren", 5, {"測点No1(5).jpg", "測点No1(6).jpg", "測点No1.jpg"}},
                      DupCase{"hyphen", 2, {"測点No1-2.jpg", "測点No1-3.jpg", "測点No1.jpg"}},
                      DupCase{"unknown", 2, {"測点No1.jpg", "測点No1_2.jpg", "測点No1_3.jpg"}}));

TEST(CommitSteps, SwapCaseOnlyAndTakenNames) {
    Tree tree;
    PendingStore store;
    add(store, entry(tree.photo("A.jpg"), "B"));
    add(store, entry(tree.photo("B.jpg"), "A"));
    add(store, entry(tree.photo("img_1.JPG"), "IMG_1"));
    tree.photo("Y.jpg");  // keeps its name
    add(store, entry(tree.photo("X.jpg"), "Y"));
    const QStringList before = tree_image_hashes(tree.root());

    const CommitOutcome r = run(store, tree.root());
    ASSERT_FALSE(r.failed()) << why(r);
    EXPECT_EQ(tree.names(), (QStringList{"A.jpg", "B.jpg", "IMG_1.JPG", "Y.jpg", "Y_2.jpg"}));
    EXPECT_TRUE(tree.holds("A.jpg", "B.jpg"));
    EXPECT_TRUE(tree.holds("B.jpg", "A.jpg"));
    EXPECT_TRUE(tree.holds("IMG_1.JPG", "img_1.JPG"));
    EXPECT_TRUE(tree.holds("Y.jpg", "Y.jpg"));
    EXPECT_TRUE(tree.holds("Y_2.jpg", "X.jpg"));
    // The moves reported to the photobook tab name each photo's old and new place.
    const auto same = [](const QString& a, const QString& b) {
        return base::path_text::same_path_key(a) == base::path_text::same_path_key(b);
    };
    EXPECT_TRUE(std::any_of(r.moved_photos.begin(), r.moved_photos.end(), [&](const auto& move) {
        return same(move.first, tree.path("X.jpg")) && same(move.second, tree.path("Y_2.jpg"));
    }));
    EXPECT_TRUE(store.empty());
    expect_same_photos(tree, before);
}

TEST(CommitSteps, MovesRunBeforeRenames) {
    Tree tree;
    PendingStore store;
    const QString f = tree.path("F");
    add(store, entry(tree.photo("F/X.jpg"), "Y"));
    add(store, entry(tree.photo("A/p.jpg"), "X", f));
    // A move into a folder that does not exist yet creates it.
    add(store, entry(tree.photo("A/q.jpg"), "q", tree.path("G/H")));
    // A move into its own folder is no move: the photo keeps its name.
    add(store, entry(tree.photo("F/own.jpg"), "own", tree.path("F")));
    const QStringList before = tree_image_hashes(tree.root());

    const CommitOutcome r = run(store, tree.root());
    ASSERT_FALSE(r.failed()) << why(r);
    EXPECT_EQ(r.moved, 2);
    EXPECT_EQ(r.renamed, 1);
    EXPECT_EQ(tree.names("F"), (QStringList{"X_2.jpg", "Y.jpg", "own.jpg"}));
    EXPECT_TRUE(tree.holds("F/X_2.jpg", "A/p.jpg"));
    EXPECT_TRUE(tree.holds("F/Y.jpg", "F/X.jpg"));
    EXPECT_TRUE(tree.holds("G/H/q.jpg", "A/q.jpg"));
    EXPECT_TRUE(tree.names("A").isEmpty());
    expect_same_photos(tree, before);
}

TEST(CommitSteps, DeletionKeepsTheOnDiskNameAndDropsOtherChanges) {
    Tree tree;
    tree.photo("削除/D.jpg");  // already there from an earlier commit
    PendingStore store;
    PendingEntry del = entry(tree.photo("sub/D.jpg"), "新しい名前", tree.path("F"), true);
    del.dt = LocalDateTime::make(QDate(2024, 1, 1), 0, 0, 0);
    del.ftime = true;
    add(store, del);
    const QStringList before = tree_image_hashes(tree.root());

    const CommitPlan plan = make_plan({del}, tree.root(), "underscore", 2);
    EXPECT_EQ(plan.deletions.size(), 1u);
    EXPECT_TRUE(plan.moves.empty() && plan.renames.empty() && plan.dates.empty());
    const CommitOutcome r = run(store, tree.root());
    ASSERT_FALSE(r.failed()) << why(r);
    EXPECT_EQ(r.deleted, 1);
    EXPECT_EQ(tree.names("削除"), (QStringList{"D.jpg", "D_2.jpg"}));
    // Byte for byte what it was: no date was written into it.
    EXPECT_TRUE(tree.holds("削除/D_2.jpg", "sub/D.jpg"));
    expect_same_photos(tree, before);
}

TEST(CommitSteps, QuestionNamesEveryGroupAndTheFolders) {
    Tree tree;
    PendingStore store;
    add(store, entry(tree.photo("a/1.jpg"), "x"));
    PendingEntry dated = entry(tree.photo("a/2.jpg"), "2");
    dated.dt = LocalDateTime::make(QDate(2024, 1, 1), 0, 0, 0);
    dated.ftime = true;
    add(store, dated);
    PendingEntry synced = entry(tree.photo("b/3.jpg"), "3");
    synced.ftime = true;
    add(store, synced);
    add(store, entry(tree.photo("b/4.jpg"), "4", tree.path("a")));
    add(store, entry(tree.photo("b/5.jpg"), "5", {}, true));
    EXPECT_EQ(commit_question(store, 2),
              QStringLiteral(
                  "1 件のリネーム、1 件の撮影日時変更、2 件の作成日時合わせ、1 件のフォルダ"
                  "移動、1 件を「削除」フォルダへ移動 を実行します。\n(対象は 2 フォルダ分です)"
                  "\nよろしいですか？"));
    PendingStore only_sync;
    add(only_sync, synced);
    EXPECT_EQ(commit_question(only_sync, 1),
              QStringLiteral("1 件の作成日時合わせ を実行します。\nよろしいですか？"));
}

TEST(CommitSteps, PhotoRemovedByAnotherProgramStopsAndTheStoreFollowsTheDisk) {
    Tree tree;
    PendingStore store;
    const QString gone = tree.photo("b.jpg");
    add(store, entry(tree.photo("sub/m.jpg"), "m", tree.path("F")));  // moved before the failure
    PendingEntry first = entry(tree.photo("a.jpg"), "エー");
    first.dt = LocalDateTime::make(QDate(2024, 1, 1), 0, 0, 0);
    add(store, first);
    add(store, entry(gone, "ビー"));
    add(store, entry(tree.photo("c.jpg"), "シー"));
    QFile::remove(gone);
    const QStringList before = tree_image_hashes(tree.root());

    std::vector<QString> vanished;
    const CommitOutcome r = run(store, tree.root(), "underscore", 2, &vanished);
    EXPECT_TRUE(r.stopped);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].path, gone);
    EXPECT_EQ(vanished, std::vector<QString>{gone});
    EXPECT_TRUE(r.failures[0].reason.contains(QStringLiteral("見つかりません")))
        << r.failures[0].reason.toStdString();
    EXPECT_EQ(r.moved, 1);
    EXPECT_EQ(r.renamed, 0);
    // a.jpg had its temporary name when b.jpg failed: it is back under its own name at
    // once, and no journal is left.
    EXPECT_TRUE(files_named_like(tree.root(), QString::fromLatin1(TEMP_PREFIX)).isEmpty());
    EXPECT_TRUE(tree.holds("a.jpg", "a.jpg"));
    EXPECT_FALSE(has_journal(tree.root()));
    EXPECT_EQ(tree_image_hashes(tree.root()), before);

    // The moved photo left the store (nothing else was pending); the others wait for the
    // next try with their dates, the vanished one too, until the user drops it.
    ASSERT_EQ(store.size(), 3);
    for (const auto& [key, e] : store) {
        EXPECT_EQ(QFileInfo(e.path).isFile(), e.path != gone) << e.path.toStdString();
        EXPECT_EQ(key, pending_key(e.path));
    }
    const PendingEntry& left = store.begin()->second;
    EXPECT_EQ(left.path, first.path);
    EXPECT_EQ(left.stem, QStringLiteral("エー"));
    EXPECT_TRUE(left.dt.has_value());
    ASSERT_NE(store.find(pending_key(gone)), nullptr);
    EXPECT_EQ(store.find(pending_key(gone))->stem, QStringLiteral("ビー"));

    // Kept, it stops the next commit at the same place, before any photo changed.
    vanished.clear();
    const CommitOutcome stuck = run(store, tree.root(), "underscore", 2, &vanished);
    EXPECT_TRUE(stuck.stopped);
    EXPECT_EQ(stuck.renamed + stuck.moved + stuck.dt_written, 0);
    EXPECT_EQ(vanished, std::vector<QString>{gone});
    EXPECT_EQ(tree_image_hashes(tree.root()), before);

    store.remove(pending_key(gone));
    const CommitOutcome again = run(store, tree.root());
    ASSERT_FALSE(again.failed()) << why(again);
    EXPECT_EQ(tree.names(), (QStringList{"エー.jpg", "シー.jpg"}));
    EXPECT_TRUE(QByteArray(read_all(tree.path("エー.jpg"))).contains("a.jpg"));
    EXPECT_TRUE(tree.holds("F/m.jpg", "sub/m.jpg"));
    expect_same_photos(tree, before);
}

// A photo gone from its place before the commit: another photo moved into that place
// must not be carried off by the gone photo's rename.
TEST(CommitSteps, PlaceOfAVanishedPhotoIsNotHandedOut) {
    Tree tree;
    PendingStore store;
    add(store, entry(tree.photo("sub/m.jpg"), "X", tree.path("F")));
    const QString gone = tree.photo("F/X.jpg");
    add(store, entry(gone, "Z"));
    QFile::remove(gone);
    const QStringList before = tree_image_hashes(tree.root());

    const CommitOutcome r = run(store, tree.root());
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(tree.names("F"), QStringList{"X_2.jpg"});
    EXPECT_TRUE(tree.holds("F/X_2.jpg", "sub/m.jpg"));
    // Only the vanished photo's rename is left, still aimed at its own place.
    ASSERT_EQ(store.size(), 1);
    EXPECT_EQ(store.begin()->second.path, gone);
    expect_same_photos(tree, before);
}

TEST(CommitSteps, DateWorkAfterTheFileSteps) {
    Tree tree;
    PendingStore store;
    PendingEntry both = entry(tree.photo("a.jpg"), "新");
    both.dt = LocalDateTime::make(QDate(2023, 3, 4), 5, 6, 7);
    both.ftime = true;
    add(store, both);
    PendingEntry sync_only = entry(tree.photo("b.jpg"), "b");
    sync_only.ftime = true;
    add(store, sync_only);
    PendingEntry vanished = entry(tree.photo("c.jpg"), "c");
    vanished.dt = LocalDateTime::make(QDate(2023, 3, 4), 5, 6, 7);
    add(store, vanished);
    QFile::remove(vanished.path);

    std::vector<QString> gone;
    const CommitOutcome d = run(store, tree.root(), "underscore", 2, &gone);
    EXPECT_FALSE(d.stopped);
    EXPECT_EQ(d.dt_written, 1);
    EXPECT_EQ(d.ftime_written, 2);
    ASSERT_EQ(d.failures.size(), 1u);
    EXPECT_EQ(pt::file_name(d.failures[0].path), QStringLiteral("c.jpg"));
    // The failed date of the vanished photo stays pending and is reported as vanished.
    ASSERT_EQ(store.size(), 1);
    EXPECT_EQ(store.begin()->second.path, vanished.path);
    EXPECT_TRUE(store.begin()->second.dt.has_value());
    EXPECT_EQ(gone, std::vector<QString>{vanished.path});
    // Read back with the program's own exiv2 reader, so that the Windows build checks it too.
    for (const char* key :
         {"Exif.Image.DateTime", "Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized"}) {
        EXPECT_EQ(exiv2_value(tree.path("新.jpg"), key), "2023:03:04 05:06:07") << key;
    }
    if (linux_tools_skip_reason(QStringLiteral("exiftool")).isEmpty()) {
        EXPECT_EQ(exiftool_read(tree.path("新.jpg"), {"-DateTimeOriginal"}),
                  QByteArray("2023:03:04 05:06:07\n"));
    }
    // The file times come after the date write, which would otherwise move them.
    const LocalDateTime new_dt = LocalDateTime::make(QDate(2023, 3, 4), 5, 6, 7);
    const FileTimesRead times = read_file_times(tree.path("新.jpg"));
    ASSERT_TRUE(times.ok);
    EXPECT_EQ(times.written, expected_ticks(new_dt));
    if (times.created) {
        EXPECT_EQ(*times.created, expected_ticks(new_dt));
    }
    EXPECT_EQ(QFileInfo(tree.path("新.jpg")).lastModified(),
              QDateTime(QDate(2023, 3, 4), QTime(5, 6, 7)));
    EXPECT_TRUE(tree.holds("b.jpg", "b.jpg"));
}

// A move to another volume (a drive mounted inside the tree) cannot be a rename: the photo
// is copied and the original removed. It must arrive whole, under its new name, with
// nothing left behind on either side, and on Windows keep its modification time, which
// the list falls back to when a photo has no capture date. Every move takes that way here;
// a folder outside the tree is no target at all.
TEST(CommitSteps, MoveToAnotherVolume) {
    Tree tree;
    struct AlwaysCopy {
        AlwaysCopy() { set_always_copy(true); }
        ~AlwaysCopy() { set_always_copy(false); }
    } always_copy;
    const QString target = tree.path(QStringLiteral("移動先 1"));
    QDir().mkpath(target);
    write_exif_photo(QDir(target).filePath(QStringLiteral("X.jpg")), QStringLiteral("there"));
    PendingStore store;
    const QString p = tree.photo("A/p.jpg");
    const QString q = tree.photo("A/q.jpg");
    const LocalDateTime old_time = LocalDateTime::make(QDate(2019, 4, 5), 6, 7, 8);
    set_file_times(q, old_time, false, true);
    add(store, entry(p, "X", target));
    add(store, entry(q, "q", target));

    const CommitOutcome r = run(store, tree.root());
    ASSERT_FALSE(r.failed());
    EXPECT_EQ(r.moved, 2);
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"X.jpg", "X_2.jpg", "q.jpg"}));
    EXPECT_EQ(read_all(QDir(target).filePath("X_2.jpg")), exif_photo_bytes("A/p.jpg"));
    EXPECT_EQ(read_all(QDir(target).filePath("q.jpg")), exif_photo_bytes("A/q.jpg"));
    EXPECT_EQ(read_all(QDir(target).filePath("X.jpg")), exif_photo_bytes("there"));
    EXPECT_TRUE(tree.names("A").isEmpty());
    // A move to another volume keeps the photo's times.
    EXPECT_EQ(read_file_times(QDir(target).filePath("q.jpg")).written, expected_ticks(old_time));
    // Nothing is left pending once both photos arrived.
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(r.moved_photos.size(), 2);
    EXPECT_TRUE(files_named_like(tree.root(), QString::fromLatin1(TEMP_PREFIX)).isEmpty());
}

TEST(CommitNames, TemporaryNameAndUniqueTarget) {
    const QString temp = temporary_name(QStringLiteral(".JPG"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^\.__tmp_[0-9a-f]{32}\.JPG$)")).match(temp).hasMatch())
        << temp.toStdString();
    EXPECT_NE(temporary_name(".jpg"), temporary_name(".jpg"));

    Tree tree;
    tree.photo("x.jpg");
    QDir().mkpath(tree.path("x_2.jpg"));  // a folder takes a name as well
    QSet<QString> reserved{pt::same_path_key(tree.path("x_3.jpg"))};
    const auto target = [&](const char* stem, const QSet<QString>& taken, const char* style,
                            int start) {
        return QDir::fromNativeSeparators(
            unique_target(tree.root(), stem, ".jpg", taken, style, start));
    };
    EXPECT_EQ(target("x", reserved, "underscore", 2), tree.path("x_4.jpg"));
    EXPECT_EQ(target("y", reserved, "underscore", 2), tree.path("y.jpg"));
    EXPECT_EQ(target("x", {}, "paren", 1), tree.path("x(1).jpg"));
}
