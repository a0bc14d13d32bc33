// The rename tab's session without any window: listings and capture date-times read off
// this thread and applied in one slot, pending changes across folders, the sort and its
// stop, and the commit on a worker.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

#include "base/path_text.h"
#include "renamer/rename_session.h"
#include "renamer/row_data.h"
#include "support/photo_fixtures.h"

using renamer::RenameSession;

namespace {

// Fixture for a throwaway folder of photos; everything created under it goes away with the
// QTemporaryDir when the Tree is destroyed. Paths are built in native-separator form so they
// compare equal to the paths the session stores.
class Tree {
  public:
    QString root() const { return base::path_text::absolute(dir.path()); }
    QString path(const QString& rel) const {
        // An empty relative path gives the root itself, which lets folder-level calls such as
        // t.path("B") and the root share one helper.
        return rel.isEmpty() ? root()
                             : QDir::toNativeSeparators(base::path_text::join(root(), rel));
    }
    // A photo without EXIF whose capture time is its modification time, minutes_ago.
    QString photo(const QString& rel, int minutes_ago = 0) {
        const QString p = path(rel);
        // Parent folders are made first, so a nested name such as "A/1.jpg" needs no separate
        // mkpath call.
        QDir().mkpath(QFileInfo(p).path());
        test_support::write_marked_photo(p, 16, 12);
        QFile file(p);
        file.open(QIODevice::ReadWrite);
        // The modification time is moved back by 60 × minutes_ago seconds, computed in 64 bits;
        // for example, 30 gives 1800 s before now. The date-sort tests rely on this for their
        // expected order.
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60LL * minutes_ago),
                         QFileDevice::FileModificationTime);
        return p;
    }
    QTemporaryDir dir;
};

// Names of the rows as the list shows them, hidden rows in brackets.
QStringList shown(const RenameSession& s) {
    QStringList out;
    for (const renamer::RenameRow& r : s.rows()) {
        const QString text = renamer::display_name(r, s.folder());
        // Brackets mark rows whose hidden flag is set. In the first listing test, the folder rows
        // come out this way, as "[A]  2 枚" and "[B]".
        out.append(r.hidden ? u'[' + text + u']' : text);
    }
    return out;
}

QString pt_stem(const QString& path) {
    // completeBaseName drops only the last suffix, so "b.jpg" gives "b".
    return QFileInfo(path).completeBaseName();
}

bool settle(const RenameSession& s) {
    // Runs the event loop until the session is no longer busy, so queued worker results are
    // delivered, for at most 20000 ms. A timeout returns false and fails the QVERIFY instead of
    // hanging the test.
    return QTest::qWaitFor([&s] { return !s.busy(); }, 20000);
}

}  // namespace

class TestRenameSession : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void listing_arrives_later_in_one_piece() {
        Tree t;
        t.photo("10.jpg");
        t.photo("9.JPG");
        t.photo("A/1.jpg");
        t.photo("A/2.jpeg");
        QDir().mkpath(t.path("B"));
        test_support::write_bytes(t.path("note.txt"), "x");
        RenameSession s;
        // The spy is attached before open_root so that a signal arriving in the same event turn is
        // still counted.
        QSignalSpy listed(&s, &RenameSession::listed);
        s.open_root(t.root());
        // Nothing is read on the caller's thread: the rows come with the signal.
        QVERIFY(s.busy());
        QCOMPARE(listed.count(), 0);
        QVERIFY(s.rows().empty());
        QVERIFY(settle(s));
        QCOMPARE(listed.count(), 1);
        // Folders come before files. Files follow number-aware order, so "9.JPG" precedes
        // "10.jpg", and note.txt is not listed. Row 2 is therefore 9.JPG, whose extension keeps
        // its capital letters.
        QCOMPARE(shown(s), (QStringList{"[A]  2 枚", "[B]", "9.JPG", "10.jpg"}));
        QCOMPARE(s.row(2).extension(), QStringLiteral(".JPG"));
    }

    void a_new_listing_supersedes_the_running_one() {
        Tree t;
        t.photo("A/a.jpg");
        t.photo("B/b.jpg");
        RenameSession s;
        s.open_root(t.root());
        QVERIFY(settle(s));
        QSignalSpy listed(&s, &RenameSession::listed);
        s.show_folder(t.path("A"));
        // The second request is made before the first listing has finished, and it carries the
        // name to select and the message to show.
        s.show_folder(t.path("B"), QStringLiteral("b.jpg"), QStringLiteral("B を開きました"));
        QVERIFY(settle(s));
        QTest::qWait(50);  // a late result of A would arrive now
        QCOMPARE(listed.count(), 1);
        // Only B's listing was applied, and the signal hands back both arguments of the later
        // show_folder call.
        QCOMPARE(listed.at(0).at(0).toString(), QStringLiteral("b.jpg"));
        QCOMPARE(listed.at(0).at(1).toString(), QStringLiteral("B を開きました"));
        // Inside a subfolder, the first row is the ".." entry.
        QCOMPARE(shown(s), (QStringList{"..", "b.jpg"}));
    }

    void unreadable_folder_is_reported() {
        Tree t;
        RenameSession s;
        QSignalSpy failed(&s, &RenameSession::listingFailed);
        // This folder was never created, so the listing fails. The failure message is the signal's
        // second argument, and no rows are applied.
        s.open_root(t.path("gone"));
        QVERIFY(settle(s));
        QCOMPARE(failed.count(), 1);
        QVERIFY(!failed.at(0).at(1).toString().isEmpty());
        QVERIFY(s.rows().empty());
    }

    void pending_changes_follow_the_photos_between_folders() {
        Tree t;
        for (const char* rel : {"A/1.jpg", "A/2.jpg", "A/3.jpg", "B/2.jpg"}) {
            t.photo(QString::fromUtf8(rel));
        }
        RenameSession s;
        s.open_root(t.root());
        QVERIFY(settle(s));
        s.show_folder(t.path("A"));
        QVERIFY(settle(s));
        QSignalSpy changed(&s, &RenameSession::rowsChanged);
        // The stored stem loses the surrounding blanks, the inner blank and the "?", turning " 測点
        // No.1? " into "測点No.1". Exactly one rowsChanged is emitted.
        s.set_stem(1, QStringLiteral(" 測点 No.1? "));
        QCOMPARE(s.row(1).stem, QStringLiteral("測点No.1"));
        QCOMPARE(changed.count(), 1);
        s.mark_deleted({2});
        s.assign_move({3}, t.path("B"));
        // Three pending changes: one rename, one deletion and one move. The deleted row and the
        // moved-out row are shown bracketed.
        QCOMPARE(s.pending_count(), 3);
        QCOMPARE(shown(s), (QStringList{"..", "測点No.1.jpg", "[2.jpg]", "[3.jpg]"}));
        // A name made only of blanks and dots gives the photo its own name back.
        s.set_stem(1, QStringLiteral(" .. "));
        // The reverted rename no longer counts as pending, so only the deletion and the move
        // remain.
        QCOMPARE(s.pending_count(), 2);
        // A real name again, which brings the pending count back to three, as pending_detail shows
        // below.
        s.set_stem(1, QStringLiteral("x"));

        s.show_folder(t.path("B"));
        QVERIFY(settle(s));
        QCOMPARE(shown(s), (QStringList{"..", "2.jpg", "3.jpg  (移動予定)"}));
        // Nothing has moved on disk yet: the incoming row in B still points at A/3.jpg and is
        // tagged with "(移動予定)".
        QCOMPARE(s.row(2).path, t.path("A/3.jpg"));
        s.show_folder(t.path("A"));
        QVERIFY(settle(s));
        // Back in A, all three planned changes are still in place.
        QCOMPARE(shown(s), (QStringList{"..", "x.jpg", "[2.jpg]", "[3.jpg]"}));
        QCOMPARE(s.pending_detail(), QStringLiteral("3 件"));

        // Discarding everything and settling leaves every photo under its own name, with no row
        // hidden.
        s.discard_pending({}, {});
        QVERIFY(settle(s));
        QCOMPARE(s.pending_count(), 0);
        QCOMPARE(shown(s), (QStringList{"..", "1.jpg", "2.jpg", "3.jpg"}));
    }

    void date_sort_reads_off_this_thread_and_keeps_the_rows() {
        Tree t;
        t.photo("a.jpg", 10);
        t.photo("b.jpg", 30);
        // The photos were modified 10, 30 and 20 minutes ago. Oldest first, that gives b, c, a,
        // and a is shown as z.jpg.
        t.photo("c.jpg", 20);
        RenameSession s;
        s.open_root(t.root());
        QVERIFY(settle(s));
        s.set_stem(0, QStringLiteral("z"));
        s.set_mark(2, true);
        QSignalSpy reading(&s, &RenameSession::datesReading);
        QSignalSpy listed(&s, &RenameSession::listed);
        // The date sort starts reading at once, and datesReading reports the number of photos to
        // read, here 3.
        s.set_sort_index(2, QStringLiteral("a.jpg"));
        QVERIFY(s.busy());
        QCOMPARE(reading.count(), 1);
        QCOMPARE(reading.at(0).at(0).toInt(), 3);
        QVERIFY(settle(s));
        QCOMPARE(listed.count(), 1);
        // The listed signal names the photo to select by its on-disk name "a.jpg", not by its
        // planned name z.
        QCOMPARE(listed.at(0).at(0).toString(), QStringLiteral("a.jpg"));
        QCOMPARE(listed.at(0).at(1).toString(), QStringLiteral("並べ替えました"));
        QCOMPARE(shown(s), (QStringList{"b.jpg", "c.jpg", "z.jpg"}));
        // The mark was set on row 2 (c.jpg in name order) and moved with the photo to row 1.
        QVERIFY(s.row(1).marked);  // c.jpg keeps its mark
        // Cached now: the newest-first order needs no read.
        s.set_sort_index(3);
        QVERIFY(!s.busy());
        QCOMPARE(reading.count(), 1);
        QCOMPARE(shown(s), (QStringList{"z.jpg", "c.jpg", "b.jpg"}));
        s.set_sort_index(0);
        // Index 0 orders by on-disk name (a, b, c), so a.jpg, shown as z.jpg, stays first.
        QCOMPARE(shown(s), (QStringList{"z.jpg", "b.jpg", "c.jpg"}));
    }

    void stopping_the_date_read_stops_it() {
        Tree t;
        // Enough photos that the read cannot end before the stop lands, even when this
        // thread is descheduled between starting the sort and stopping it.
        constexpr int n = 1000;
        for (int i = 0; i < n; ++i) {
            // Photo p_i is modified n − i minutes ago, so p0 is the oldest.
            t.photo(QStringLiteral("p%1.jpg").arg(i), n - i);
        }
        RenameSession s;
        s.open_root(t.root());
        QVERIFY(settle(s));
        QSignalSpy index(&s, &RenameSession::sortIndexChanged);
        QSignalSpy listed(&s, &RenameSession::listed);
        s.set_sort_index(3);
        s.cancel_reading();
        QVERIFY(settle(s));
        int cached = 0;
        for (const renamer::RenameRow& r : s.rows()) {
            // Counts the rows that got a capture time before the stop. QVERIFY2 prints this count
            // if every photo was read anyway.
            cached += s.cached_capture_dt(r.path) ? 1 : 0;
        }
        QVERIFY2(cached < n, qPrintable(QString::number(cached)));
        // The rows keep their name order and the choice says so.
        QCOMPARE(s.sort_index(), 0);
        // Two index changes are emitted: one to 3 when the sort starts, and one back to 0 when it
        // is stopped.
        QCOMPARE(index.count(), 2);
        QCOMPARE(s.row(0).on_disk_name(), QStringLiteral("p0.jpg"));
        QCOMPARE(listed.count(), 1);
        QCOMPARE(listed.at(0).at(1).toString(), QStringLiteral("並べ替えを中止しました"));
    }

    void capture_time_of_one_photo_arrives_by_signal() {
        Tree t;
        const QString p = t.photo("a.jpg", 5);
        RenameSession s;
        QSignalSpy read(&s, &RenameSession::captureDtRead);
        // No folder is opened first; a single photo's capture time can be asked for on its own.
        s.request_capture_dt(p);
        QTRY_COMPARE(read.count(), 1);
        // The signal's first argument is the path that was asked for, and the value is then in the
        // cache.
        QCOMPARE(read.at(0).at(0).toString(), p);
        QVERIFY(s.cached_capture_dt(p).has_value());
    }

    void destroyed_session_leaves_no_photo_open() {
        Tree t;
        QStringList photos;
        for (int i = 0; i < 40; ++i) {
            photos.append(t.photo(QStringLiteral("p%1.jpg").arg(i)));
        }
        auto s = std::make_unique<RenameSession>();
        for (const QString& p : photos) {
            // All 40 reads are requested, and the session is destroyed right after, while they may
            // still be running.
            s->request_capture_dt(p);
        }
        s.reset();
        // Windows refuses to delete a file a read still holds open.
        QVERIFY(QDir(t.root()).removeRecursively());
        // Results that were on their way are dropped with the session.
        QCoreApplication::processEvents();
    }

    void commit_runs_on_a_worker_and_reports() {
        Tree t;
        for (int i = 1; i <= 40; ++i) {
            t.photo(QStringLiteral("IMG_%1.jpg").arg(i));
        }
        RenameSession s;
        s.open_root(t.root());
        QVERIFY(settle(s));
        for (int i = 0; i < s.row_count(); ++i) {
            // Every photo gets the same stem, so all 40 names collide.
            s.set_stem(i, QStringLiteral("測点"));
        }
        QSignalSpy progress(&s, &RenameSession::commitProgress);
        QSignalSpy finished(&s, &RenameSession::commitFinished);
        // start_commit returns at once: the session is busy, and no report exists until
        // finished.wait runs the event loop.
        s.start_commit(QStringLiteral("underscore"), 2, s.row(0).path);
        QVERIFY(s.busy());
        QCOMPARE(finished.count(), 0);
        QVERIFY(finished.wait(20000));
        // The report is the first argument of commitFinished.
        const auto report = finished.at(0).at(0).value<renamer::CommitReport>();
        QCOMPARE(report.outcome.renamed, 40);
        QVERIFY(!report.outcome.failed());
        // The photo passed in as current (row 0) is reported as 測点.jpg. With the "underscore"
        // style, the colliding names carry numbers after an underscore, up to 測点_40.jpg.
        QCOMPARE(report.current_name, QStringLiteral("測点.jpg"));
        QVERIFY(progress.count() > 0);
        QCOMPARE(s.pending_count(), 0);
        QVERIFY(QFileInfo::exists(t.path("測点_40.jpg")));
        QVERIFY(!QFileInfo::exists(t.path("IMG_1.jpg")));
    }

    // A photo another program removed after its rename was planned: the commit stops at it
    // and reports it; its change stays pending unless the user drops it.
    void vanished_photo_stays_pending_or_is_dropped_data() {
        QTest::addColumn<bool>("drop");
        // "kept" leaves b's change pending; "dropped" removes it with drop_pending before the
        // second commit.
        QTest::newRow("kept") << false;
        QTest::newRow("dropped") << true;
    }
    void vanished_photo_stays_pending_or_is_dropped() {
        QFETCH(bool, drop);
        Tree t;
        const QString a = t.photo("a.jpg");
        const QString b = t.photo("b.jpg");
        const QString c = t.photo("c.jpg");
        // b's bytes are saved so that the same file can be written back after it has vanished.
        QByteArray b_bytes;
        {
            QFile file(b);
            QVERIFY(file.open(QIODevice::ReadOnly));
            b_bytes = file.readAll();
        }
        RenameSession s;
        s.open_root(t.root());
        QVERIFY(settle(s));
        for (const QString& path : {a, b, c}) {
            // Each photo is renamed to its own stem in capitals, for example "a" becomes "A".
            s.set_stem(s.row_of_path(path), pt_stem(path).toUpper());
        }
        QVERIFY(QFile::remove(b));
        // A fresh spy is made for each commit, so at(0) is always this commit's report. A timeout
        // yields nullopt, and QVERIFY(first) fails instead of reading an empty spy.
        const auto commit = [&s]() -> std::optional<renamer::CommitReport> {
            QSignalSpy finished(&s, &RenameSession::commitFinished);
            s.start_commit(QStringLiteral("underscore"), 2, {});
            if (!finished.wait(20000)) {
                return std::nullopt;
            }
            return finished.at(0).at(0).value<renamer::CommitReport>();
        };
        const auto first = commit();
        QVERIFY(first);
        QVERIFY(first->outcome.stopped);
        QCOMPARE(first->vanished, std::vector<QString>{b});
        QCOMPARE(s.pending_count(), 3);
        // Pending entries are keyed by pending_key of the original path, and b's planned stem is
        // still "B".
        QCOMPARE(s.pending().find(renamer::pending_key(b))->stem, QStringLiteral("B"));
        // The photo comes back meanwhile and is listed with its planned name.
        test_support::write_bytes(b, b_bytes);
        // Rereading the folder shows the returned photo under its planned name.
        s.relist();
        QVERIFY(settle(s));
        QCOMPARE(s.row(s.row_of_path(b)).stem, QStringLiteral("B"));

        if (drop) {
            QSignalSpy pending_changed(&s, &RenameSession::pendingChanged);
            QSignalSpy rows_changed(&s, &RenameSession::rowsChanged);
            // Dropping emits pendingChanged and rowsChanged once each. b's entry disappears, and
            // its row falls back to its own stem "b".
            s.drop_pending(first->vanished);
            QCOMPARE(pending_changed.count(), 1);
            QCOMPARE(rows_changed.count(), 1);
            QCOMPARE(s.pending_count(), 2);
            QVERIFY(!s.pending().contains(renamer::pending_key(b)));
            QCOMPARE(s.row(s.row_of_path(b)).stem, QStringLiteral("b"));
        }
        const auto second = commit();
        QVERIFY(second);
        QVERIFY(!second->outcome.failed());
        QVERIFY(second->vanished.empty());
        QCOMPARE(s.pending_count(), 0);
        // QDir::Name sorts case-sensitively here, so capitals come before lower case. That is why
        // the kept b.jpg follows A.jpg and C.jpg.
        QCOMPARE(QDir(t.root()).entryList(QDir::Files, QDir::Name),
                 drop ? (QStringList{"A.jpg", "C.jpg", "b.jpg"})
                      : (QStringList{"A.jpg", "B.jpg", "C.jpg"}));
    }

    // Kept, the change stops every commit at that photo again, and is named again.
    void kept_change_of_a_vanished_photo_is_named_again() {
        Tree t;
        const QString a = t.photo("a.jpg");
        const QString b = t.photo("b.jpg");
        RenameSession s;
        s.open_root(t.root());
        QVERIFY(settle(s));
        s.set_stem(s.row_of_path(b), QStringLiteral("B"));
        // a gets a planned capture date-time, 2024-01-02 03:04:05, alongside b's rename.
        s.set_dates(s.row_of_path(a), renamer::LocalDateTime::make(QDate(2024, 1, 2), 3, 4, 5),
                    false);
        QVERIFY(QFile::remove(b));
        // Both rounds stop at the missing b, write no date-time, and leave both changes pending.
        for (int round = 0; round < 2; ++round) {
            QSignalSpy finished(&s, &RenameSession::commitFinished);
            s.start_commit(QStringLiteral("underscore"), 2, {});
            QVERIFY(finished.wait(20000));
            const auto report = finished.at(0).at(0).value<renamer::CommitReport>();
            QVERIFY(report.outcome.stopped);
            QCOMPARE(report.outcome.dt_written, 0);
            QCOMPARE(report.vanished, std::vector<QString>{b});
            QCOMPARE(s.pending_count(), 2);
        }
        // a.jpg still exists under its own name after both stopped commits.
        QVERIFY(QFileInfo::exists(a));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no widgets.
QTEST_GUILESS_MAIN(TestRenameSession)
#include "tst_rename_session.moc"
