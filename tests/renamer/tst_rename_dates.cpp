/*
 * Tests the capture date-time dialog and the date and name sorts of the photo list window. Helpers
 * write photos with a chosen EXIF capture date-time, answer the modal DateTimeDialog by setting
 * its ticks and editors, and read each row's pending date-time and file-time flag back from the
 * list model's roles. Each test opens a WindowFixture, triggers a window action through a
 * ModalAnswer, then checks pending values, pending_count, row order and the status text.
 * ProgressWatch watches the whole application so a sort's progress dialog is counted wherever it
 * appears.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTimeEdit>
#include <QtTest>

#include "renamer/date_time_dialog.h"
#include "renamer/exif_date_write.h"
#include "support/photo_fixtures.h"
#include "window_fixture.h"

using namespace rename_test;
using namespace test_support;
using renamer::LocalDateTime;

namespace {

// Seconds default to 0, so at(2020, 1, 1, 9, 12) is 09:12:00 on 2020-01-01.
LocalDateTime at(int y, int mo, int d, int h, int mi, int s = 0) {
    return LocalDateTime::make(QDate(y, mo, d), h, mi, s);
}

// A photo whose EXIF capture date-time is dt.
void dated_photo(WindowFixture& f, const QString& rel, const LocalDateTime& dt) {
    // The plain photo is created first so that f.path(rel) exists, then its bytes are replaced by
    // a copy that carries dt.
    f.photo(rel);
    write_bytes(f.path(rel), renamer::with_capture_datetime(exif_photo_bytes(rel), dt));
}

// Builds the handler a ModalAnswer runs on the dialog; the lambda copies every argument because it
// runs later, after choose has returned.
std::function<void(QWidget*)> choose(bool date, const QDate& d, bool time, const QTime& t,
                                     bool sync) {
    return [=](QWidget* w) {
        auto* dialog = qobject_cast<renamer::DateTimeDialog*>(w);
        // QVERIFY returns from the lambda when the widget is not a DateTimeDialog, so nothing is
        // set or accepted.
        QVERIFY(dialog);
        dialog->date_check->setChecked(date);
        dialog->date_edit->setDate(d);
        dialog->time_check->setChecked(time);
        dialog->time_edit->setTime(t);
        dialog->ftime_check->setChecked(sync);
        // accept() closes the dialog with the values just set, as if the user had confirmed.
        dialog->accept();
    };
}

// The row's pending capture date-time, as the list's model gives it.
std::optional<LocalDateTime> pending_dt(const WindowFixture& f, const QString& name) {
    // Both a role value that is not a LocalDateTime and an invalid one count as "nothing pending",
    // so callers only test the optional.
    const QVariant dt = f.data(f.row_of(name), renamer::DT_ROLE);
    if (!dt.canConvert<LocalDateTime>() || !dt.value<LocalDateTime>().isValid()) {
        return std::nullopt;
    }
    return dt.value<LocalDateTime>();
}

bool has_ftime(const WindowFixture& f, const QString& name) {
    // A row with no FTIME_ROLE value converts to false.
    return f.data(f.row_of(name), renamer::FTIME_ROLE).toBool();
}

// Counts progress windows shown anywhere in the application.
class ProgressWatch : public QObject {
  public:
    // The filter sits on qApp, so it sees Show events for every object; the destructor removes it
    // so that no later test is filtered by a dead object.
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    int shown = 0;
    QString title;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* p = qobject_cast<QProgressDialog*>(watched)) {
                ++shown;
                // Only the last progress dialog shown is kept, as "title|label".
                title = p->windowTitle() + QLatin1Char('|') + p->labelText();
            }
        }
        // Returning false lets every event reach its target unchanged.
        return false;
    }
};

}  // namespace

class TestRenameDates : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // With one photo all three boxes start ticked and both editors are enabled; the sub-second
    // part of the sample does not appear in values().time.
    void dialog_ticks_by_number_of_photos() {
        const LocalDateTime sample = LocalDateTime::make(QDate(2023, 4, 5), 6, 7, 8, 900000);
        renamer::DateTimeDialog one(1, sample);
        QCOMPARE(one.windowTitle(), QStringLiteral("撮影日時を変更"));
        QVERIFY(one.date_check->isChecked() && one.time_check->isChecked() &&
                one.ftime_check->isChecked());
        QVERIFY(one.date_edit->isEnabled() && one.time_edit->isEnabled());
        QCOMPARE(one.values().date, QDate(2023, 4, 5));
        QCOMPARE(one.values().time, QTime(6, 7, 8));

        // With three photos the time starts unticked, and each tick box enables or disables its
        // own editor.
        renamer::DateTimeDialog many(3, sample);
        QVERIFY(many.date_check->isChecked() && !many.time_check->isChecked());
        QVERIFY(many.ftime_check->isChecked());
        QVERIFY(!many.time_edit->isEnabled());
        many.time_check->setChecked(true);
        QVERIFY(many.time_edit->isEnabled());
        many.date_check->setChecked(false);
        QVERIFY(!many.date_edit->isEnabled());
    }

    // Date alone replaces only the day: a.jpg 09:12 becomes 2024-02-03 09:12 and b.jpg 15:40
    // becomes 2024-02-03 15:40.
    void date_alone_keeps_each_time_and_time_alone_each_day() {
        WindowFixture f;
        dated_photo(f, "a.jpg", at(2020, 1, 1, 9, 12));
        dated_photo(f, "b.jpg", at(2021, 6, 7, 15, 40));
        QVERIFY(f.open());

        f.key(Qt::Key_A);
        {
            ModalAnswer answer(choose(true, QDate(2024, 2, 3), false, QTime(), false));
            f.trigger("act_datetime");
            QVERIFY(answer.answered());
        }
        QCOMPARE(pending_dt(f, QStringLiteral("a.jpg")), at(2024, 2, 3, 9, 12));
        QCOMPARE(pending_dt(f, QStringLiteral("b.jpg")), at(2024, 2, 3, 15, 40));
        // Sync was unticked, so no file-time change is pending; marks are cleared after the
        // action.
        QVERIFY(!has_ftime(f, QStringLiteral("a.jpg")));
        QVERIFY(f.marked().isEmpty());
        QVERIFY(f.status().startsWith(QStringLiteral("撮影日時/作成日時を変更予定に設定: 2 件")));

        // A time alone works from the pending date-times.
        f.key(Qt::Key_A);
        {
            ModalAnswer answer(choose(false, QDate(), true, QTime(8, 0, 30), false));
            f.trigger("act_datetime");
        }
        // The time 08:00:30 is applied to the pending day 2024-02-03, not to the photos' original
        // 2020 and 2021 dates.
        QCOMPARE(pending_dt(f, QStringLiteral("a.jpg")), at(2024, 2, 3, 8, 0, 30));
        QCOMPARE(pending_dt(f, QStringLiteral("b.jpg")), at(2024, 2, 3, 8, 0, 30));
        // Two changes to each photo still count one pending entry per photo.
        QCOMPARE(f.window->pending_count(), 2);
    }

    // Sync alone sets the file-time flag without a pending date-time, and that flag alone counts
    // as one pending change.
    void own_date_or_unticked_sync_removes_the_pending_change() {
        WindowFixture f;
        dated_photo(f, "a.jpg", at(2020, 1, 1, 9, 12, 13));
        QVERIFY(f.open());
        f.list()->set_cursor_row(f.row_of("a.jpg"));
        {
            ModalAnswer answer(choose(false, QDate(), false, QTime(), true));
            f.trigger("act_datetime");
        }
        QVERIFY(has_ftime(f, QStringLiteral("a.jpg")));
        QVERIFY(!pending_dt(f, QStringLiteral("a.jpg")));
        QCOMPARE(f.window->pending_count(), 1);
        {
            ModalAnswer answer(choose(true, QDate(2022, 2, 2), true, QTime(1, 2, 3), true));
            f.trigger("act_datetime");
        }
        QCOMPARE(pending_dt(f, QStringLiteral("a.jpg")), at(2022, 2, 2, 1, 2, 3));
        // Back to its own date-time, sync unticked: nothing is pending any more.
        {
            // Choosing the photo's own 2020-01-01 09:12:13 with sync unticked leaves nothing to
            // change, so the entry is dropped rather than kept.
            ModalAnswer answer(choose(true, QDate(2020, 1, 1), true, QTime(9, 12, 13), false));
            f.trigger("act_datetime");
        }
        QVERIFY(!pending_dt(f, QStringLiteral("a.jpg")));
        QVERIFY(!has_ftime(f, QStringLiteral("a.jpg")));
        QCOMPARE(f.window->pending_count(), 0);
    }

    // With every box unticked the dialog is still answered, but the status reports that there was
    // nothing to change.
    void nothing_ticked_changes_nothing() {
        WindowFixture f;
        f.photo("a.jpg");
        QVERIFY(f.open());
        f.list()->set_cursor_row(f.row_of("a.jpg"));
        ModalAnswer answer(choose(false, QDate(), false, QTime(), false));
        f.trigger("act_datetime");
        QVERIFY(answer.answered());
        QVERIFY(f.status().startsWith(QStringLiteral("撮影日時: 変更する項目がありませんでした")));
        QCOMPARE(f.window->pending_count(), 0);
    }

    // Sorting uses the names on disk, not proposed names: 2.jpg, proposed as "9", stays between
    // 3.jpg and 1.jpg.
    void name_sort_by_on_disk_names_folders_first() {
        WindowFixture f;
        for (const char* name : {"s/1.jpg", "s/2.jpg", "s/3.jpg", "s/10.jpg"}) {
            f.photo(QString::fromLatin1(name));
        }
        for (const char* name : {"s/b", "s/a10", "s/a9"}) {
            f.folder(QString::fromLatin1(name));
        }
        QVERIFY(f.open("s"));
        f.rename(QStringLiteral("2.jpg"), QStringLiteral("9"));
        f.list()->set_cursor_row(f.row_of("3.jpg"));
        f.sort_combo()->setCurrentIndex(1);
        f.settle();
        // Folders stay first and in natural ascending order (a9 before a10) in either direction;
        // only files are reversed; ".." heads the list.
        QCOMPARE(f.rows(),
                 (QStringList{"..", "a9", "a10", "b", "10.jpg", "3.jpg", "2.jpg", "1.jpg"}));
        // The cursor follows its photo through the sort.
        QCOMPARE(f.current_name(), QStringLiteral("3.jpg"));
        QVERIFY(f.status().startsWith(QStringLiteral("並べ替えました")));
        f.sort_combo()->setCurrentIndex(0);
        f.settle();
        QCOMPARE(f.rows(),
                 (QStringList{"..", "a9", "a10", "b", "1.jpg", "2.jpg", "3.jpg", "10.jpg"}));
        // Going back to index 0 restores ascending order and keeps the proposed stem.
        QCOMPARE(f.proposed_stem(QStringLiteral("2.jpg")), QStringLiteral("9"));
    }

    void date_sort_is_stable_and_keeps_marks_and_hidden_rows() {
        WindowFixture f;
        dated_photo(f, "a.jpg", at(2021, 1, 1, 0, 0));
        dated_photo(f, "b.jpg", at(2020, 1, 1, 0, 0));
        dated_photo(f, "c.jpg", at(2021, 1, 1, 0, 0));
        dated_photo(f, "d.jpg", at(2019, 1, 1, 0, 0));
        f.folder("z");
        // The restored state makes d.jpg a pending delete, which the list shows as "[d.jpg]".
        const nlohmann::ordered_json state = {
            {"root_dir", f.root().toStdString()},
            {"pending", {{{"path", f.path("d.jpg").toStdString()}, {"delete", true}}}}};
        QVERIFY(f.window->from_state(state));
        f.settle();
        f.toggle_mark(QStringLiteral("c.jpg"));
        f.list()->set_cursor_row(f.row_of("a.jpg"));

        f.sort_combo()->setCurrentIndex(2);
        f.settle();
        // Ascending by date: d (2019), b (2020), then a and c, which share 2021-01-01 and keep
        // their name order; the folder z comes first.
        QCOMPARE(f.rows(), (QStringList{"z", "[d.jpg]", "b.jpg", "a.jpg", "c.jpg"}));
        QVERIFY(f.marked().contains(QStringLiteral("c.jpg")));
        QCOMPARE(f.current_name(), QStringLiteral("a.jpg"));
        // Descending is the ascending order reversed as a whole.
        f.sort_combo()->setCurrentIndex(3);
        f.settle();
        // Descending swaps a and c too, because it reverses the whole ascending list instead of
        // sorting again.
        QCOMPARE(f.rows(), (QStringList{"z", "c.jpg", "a.jpg", "b.jpg", "[d.jpg]"}));
        QVERIFY(f.marked().contains(QStringLiteral("c.jpg")));
    }

    // Thirty photos with unread dates sort without a progress dialog; thirty-one show exactly one.
    void progress_beyond_thirty_unread_photos() {
        for (const int n : {30, 31}) {
            WindowFixture f;
            // The cursor starts on the folder row, so no photo's date-time is read before.
            f.folder("folder");
            for (int i = 0; i < n; ++i) {
                f.photo(QStringLiteral("p%1.jpg").arg(i));
            }
            QVERIFY(f.open());
            // The watch starts after open(), so only dialogs shown by the sort are counted.
            ProgressWatch watch;
            f.sort_combo()->setCurrentIndex(3);
            f.settle();
            QCOMPARE(watch.shown, n > 30 ? 1 : 0);
            if (n > 30) {
                QCOMPARE(watch.title, QStringLiteral("並べ替え|撮影日時を読み取り中..."));
            }
        }
    }
};

QTEST_MAIN(TestRenameDates)
#include "tst_rename_dates.moc"
