#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QMessageBox>
#include <QWheelEvent>
#include <QtTest>

#include "list_fixture.h"
#include "renamer/date_time_dialog.h"
#include "renamer/preview_label.h"

using namespace list_test;
using namespace test_support;

namespace {

// Rows: .. is absent (top), "sub" folder, photos 01..10 with 05 hidden (deleted).
void make_tree(Fixture& f) {
    f.folder(QStringLiteral("sub"));
    for (int i = 1; i <= 10; ++i) {
        f.photo(QStringLiteral("%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    }
    f.open();
    f.delete_row(QStringLiteral("05.jpg"));
    QCOMPARE(f.rows(), (QStringList{"sub", "01.jpg", "02.jpg", "03.jpg", "04.jpg", "[05.jpg]",
                                    "06.jpg", "07.jpg", "08.jpg", "09.jpg", "10.jpg"}));
}

QPoint centre(const Fixture& f, int row) {
    return f.list()->visualRect(f.list()->model()->index(row, 0)).center();
}

// 撮影日時変更 giving "the photos" a new date; the number of photos its dialog says it
// changes (-1: no dialog). A 対象の選択 box before it is answered with button.
int date_targets(Fixture& f, const QString& button = {}) {
    QString count;
    std::unique_ptr<ModalAnswer> second;
    const auto change = [&count](QWidget* dialog) {
        auto* d = qobject_cast<renamer::DateTimeDialog*>(dialog);
        if (d == nullptr) {
            reject_dialog()(dialog);
            return;
        }
        // "対象: N 件" begins its text.
        count = d->findChild<QLabel*>()->text().section(u' ', 1, 1);
        d->date_check->setChecked(true);
        d->date_edit->setDate(QDate(2001, 2, 3));
        d->time_check->setChecked(false);
        d->ftime_check->setChecked(false);
        d->accept();
    };
    ModalAnswer first([&](QWidget* dialog) {
        if (qobject_cast<QMessageBox*>(dialog)) {
            second = std::make_unique<ModalAnswer>(change);
            click_button(button)(dialog);
        } else {
            change(dialog);
        }
    });
    f.trigger("act_datetime");
    return count.isEmpty() ? -1 : count.toInt();
}

// The photos with a pending capture date-time.
QStringList dated(const Fixture& f) {
    QStringList out;
    for (int r = 0; r < f.count(); ++r) {
        if (f.data(r, renamer::DT_ROLE).isValid()) {
            out.append(f.data(r, renamer::NAME_ROLE).toString());
        }
    }
    return out;
}

void move_to(Fixture& f, const QPoint& pos) {
    QMouseEvent move(QEvent::MouseMove, pos, f.list()->viewport()->mapToGlobal(pos), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.list()->viewport(), &move);
}

}  // namespace

class TestRenameMarks : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void cursor_moves_leave_marks_alone() {
        Fixture f;
        make_tree(f);
        f.toggle_mark(QStringLiteral("02.jpg"));
        f.cursor(QStringLiteral("10.jpg"));
        f.key(Qt::Key_Down);  // wraps to the first row, a folder row
        QCOMPARE(f.current_name(), QStringLiteral("sub"));
        f.key(Qt::Key_Up);
        QCOMPARE(f.current_name(), QStringLiteral("10.jpg"));
        f.cursor(QStringLiteral("04.jpg"));
        f.key(Qt::Key_Down);  // passes over the hidden 05
        QCOMPARE(f.current_name(), QStringLiteral("06.jpg"));
        f.list()->set_cursor_row(-1);
        f.key(Qt::Key_Up);  // no cursor: up reaches the last row
        QCOMPARE(f.current_name(), QStringLiteral("10.jpg"));
        QCOMPARE(f.marked(), QStringList{"02.jpg"});
    }

    void marking_operations_and_their_status() {
        Fixture f;
        make_tree(f);
        f.toggle_mark(QStringLiteral("sub"));  // folders are never marked
        QVERIFY(f.marked().isEmpty());
        f.toggle_mark(QStringLiteral("02.jpg"));
        QVERIFY(f.status().startsWith(QStringLiteral("マーク 1 件   ")));
        // Range from the anchor: only active rows, hidden 05 and nothing unmarked.
        f.mark_range_to(QStringLiteral("07.jpg"));
        QCOMPARE(f.marked(), (QStringList{"02.jpg", "03.jpg", "04.jpg", "06.jpg", "07.jpg"}));
        // The anchor stays: a range to a row above it starts there again.
        f.key(Qt::Key_Escape);
        f.mark_range_to(QStringLiteral("01.jpg"));
        QCOMPARE(f.marked(), (QStringList{"01.jpg", "02.jpg"}));
        f.key(Qt::Key_A);
        QCOMPARE(f.marked().size(), 9);
        QVERIFY(f.status().startsWith(QStringLiteral("全件マーク 9 件   ")));
        f.key(Qt::Key_Escape);
        QVERIFY(f.marked().isEmpty());
        QVERIFY(f.status().startsWith(QStringLiteral("マークを全解除   ")));
        f.delete_row(QStringLiteral("10.jpg"));
        f.key(Qt::Key_Escape);  // nothing marked: the status line stays
        QVERIFY(f.status().startsWith(QStringLiteral("削除予定: 1 件")));
    }

    void click_then_shift_click_marks_the_range() {
        Fixture f;
        make_tree(f);
        QTest::mouseClick(f.list()->viewport(), Qt::LeftButton, {}, centre(f, f.row_of("03.jpg")));
        QVERIFY(f.marked().isEmpty());
        QCOMPARE(f.current_name(), QStringLiteral("03.jpg"));
        QTest::mouseClick(f.list()->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          centre(f, f.row_of("08.jpg")));
        QCOMPARE(f.marked(), (QStringList{"03.jpg", "04.jpg", "06.jpg", "07.jpg", "08.jpg"}));
        QTest::mouseClick(f.list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          centre(f, f.row_of("04.jpg")));
        QCOMPARE(f.marked(), (QStringList{"03.jpg", "06.jpg", "07.jpg", "08.jpg"}));
    }

    void drag_marks_and_returns_rows_to_their_snapshot() {
        Fixture f;
        make_tree(f);
        f.toggle_mark(QStringLiteral("02.jpg"));
        f.toggle_mark(QStringLiteral("07.jpg"));
        QWidget* vp = f.list()->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, centre(f, f.row_of("04.jpg")));
        move_to(f, centre(f, f.row_of("04.jpg")) + QPoint(3, 1));  // wobble: nothing
        QCOMPARE(f.marked(), (QStringList{"02.jpg", "07.jpg"}));
        move_to(f, centre(f, f.row_of("08.jpg")));
        QCOMPARE(f.marked(), (QStringList{"02.jpg", "04.jpg", "06.jpg", "07.jpg", "08.jpg"}));
        QVERIFY(f.status().startsWith(QStringLiteral("マーク 5 件")));
        move_to(f, centre(f, f.row_of("02.jpg")));  // back above the start
        QCOMPARE(f.marked(), (QStringList{"02.jpg", "03.jpg", "04.jpg", "07.jpg"}));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, centre(f, f.row_of("02.jpg")));
        QCOMPARE(f.current_name(), QStringLiteral("02.jpg"));

        // Starting on a marked row unmarks.
        QTest::mousePress(vp, Qt::LeftButton, {}, centre(f, f.row_of("03.jpg")));
        move_to(f, centre(f, f.row_of("04.jpg")));
        QCOMPARE(f.marked(), (QStringList{"02.jpg", "07.jpg"}));
        QVERIFY(f.status().startsWith(QStringLiteral("マーク解除 → 2 件")));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, centre(f, f.row_of("04.jpg")));

        // Press and release on one row marks nothing.
        QTest::mousePress(vp, Qt::LeftButton, {}, centre(f, f.row_of("09.jpg")));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, centre(f, f.row_of("09.jpg")));
        QCOMPARE(f.marked(), (QStringList{"02.jpg", "07.jpg"}));
    }

    // Dragged out below the list, the range reaches the last row; above it, the first.
    void drag_row_beyond_the_edges() {
        Fixture f;
        make_tree(f);
        QWidget* vp = f.list()->viewport();
        const QRect area = vp->rect();
        QTest::mousePress(vp, Qt::LeftButton, {}, centre(f, f.row_of("08.jpg")));
        move_to(f, QPoint(5, area.bottom() + 40));
        QCOMPARE(f.marked(), (QStringList{"08.jpg", "09.jpg", "10.jpg"}));
        move_to(f, QPoint(5, -10));
        QCOMPARE(f.marked(), (QStringList{"01.jpg", "02.jpg", "03.jpg", "04.jpg", "06.jpg",
                                          "07.jpg", "08.jpg"}));
        QCOMPARE(f.current_name(), QStringLiteral("sub"));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(5, -10));
    }

    // An operation on "the photos" takes the marked ones, else the one under the cursor,
    // else (asked) every photo shown. Seen here through 撮影日時変更, whose dialog says how
    // many photos it changes.
    void target_photos() {
        Fixture f;
        make_tree(f);
        f.cursor(QStringLiteral("03.jpg"));
        QCOMPARE(date_targets(f), 1);
        QCOMPARE(dated(f), QStringList{"03.jpg"});
        f.toggle_mark(QStringLiteral("08.jpg"));
        f.toggle_mark(QStringLiteral("01.jpg"));
        QCOMPARE(date_targets(f), 2);
        QCOMPARE(dated(f), (QStringList{"01.jpg", "03.jpg", "08.jpg"}));
        QVERIFY(f.marked().isEmpty());

        f.cursor(QStringLiteral("sub"));
        QCOMPARE(date_targets(f, QStringLiteral("全 9 件")), 9);
        QCOMPARE(dated(f).size(), 9);
        QVERIFY(!dated(f).contains(QStringLiteral("05.jpg")));  // hidden: not shown
        {
            ModalAnswer answer(click_button(QStringLiteral("キャンセル")));
            f.trigger("act_datetime");
            QVERIFY(answer.answered());
            QCOMPARE(answer.title(), QStringLiteral("対象の選択"));
            QCOMPARE(answer.buttons(), (QStringList{"全 9 件", "キャンセル"}));
        }

        Fixture folders_only;
        folders_only.folder(QStringLiteral("a"));
        folders_only.open();
        ModalAnswer none(click_button(QStringLiteral("キャンセル")), 300);
        folders_only.trigger("act_datetime");
        QTest::qWait(400);
        QVERIFY(!none.answered());
    }

    void wheel_over_the_preview_steps_through_photos() {
        Fixture f;
        make_tree(f);
        auto wheel = [&f](int dy) {
            const QPointF pos(10, 10);
            QWheelEvent event(pos, f.preview()->mapToGlobal(pos), QPoint(), QPoint(0, dy),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(f.preview(), &event);
        };
        f.cursor(QStringLiteral("sub"));
        wheel(-120);
        QCOMPARE(f.current_name(), QStringLiteral("01.jpg"));
        wheel(120);  // the folder row above is passed over: stays at the first photo
        QCOMPARE(f.current_name(), QStringLiteral("01.jpg"));
        f.cursor(QStringLiteral("04.jpg"));
        wheel(-360);  // one step per event
        QCOMPARE(f.current_name(), QStringLiteral("06.jpg"));
        f.cursor(QStringLiteral("10.jpg"));
        wheel(-120);
        QCOMPARE(f.current_name(), QStringLiteral("10.jpg"));
    }
};

QTEST_MAIN(TestRenameMarks)
#include "tst_rename_marks.moc"
