#include <QLabel>
#include <QWheelEvent>
#include <QtTest>

#include "list_fixture.h"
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
    f.cursor(QStringLiteral("05.jpg"));
    f.window->delete_selected();
    QCOMPARE(f.rows(), (QStringList{"sub", "01.jpg", "02.jpg", "03.jpg", "04.jpg", "[05.jpg]",
                                    "06.jpg", "07.jpg", "08.jpg", "09.jpg", "10.jpg"}));
}

QPoint centre(const Fixture& f, int row) {
    return f.list()->visualItemRect(f.list()->item(row)).center();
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
        f.window->toggle_mark_row(f.row_of("02.jpg"));
        f.list()->set_cursor_row(f.row_of("10.jpg"));
        f.list()->move_cursor_wrap(1);  // wraps to the first row, a folder row
        QCOMPARE(f.current_name(), QStringLiteral("sub"));
        f.list()->move_cursor_wrap(-1);
        QCOMPARE(f.current_name(), QStringLiteral("10.jpg"));
        f.cursor(QStringLiteral("04.jpg"));
        f.list()->move_cursor_wrap(1);  // passes over the hidden 05
        QCOMPARE(f.current_name(), QStringLiteral("06.jpg"));
        f.list()->set_cursor_row(-1);
        f.list()->move_cursor_wrap(-1);  // no cursor: up reaches the last row
        QCOMPARE(f.current_name(), QStringLiteral("10.jpg"));
        QCOMPARE(f.marked(), QStringList{"02.jpg"});
    }

    void marking_operations_and_their_status() {
        Fixture f;
        make_tree(f);
        f.window->toggle_mark_row(f.row_of("sub"));  // folders are never marked
        QVERIFY(f.marked().isEmpty());
        f.window->toggle_mark_row(f.row_of("02.jpg"));
        QVERIFY(f.status().startsWith(QStringLiteral("マーク 1 件   ")));
        // Range from the anchor: only active rows, hidden 05 and nothing unmarked.
        f.window->mark_range_to_current(f.row_of("07.jpg"));
        QCOMPARE(f.marked(), (QStringList{"02.jpg", "03.jpg", "04.jpg", "06.jpg", "07.jpg"}));
        QVERIFY(!renamer::is_marked(f.row("05.jpg")));
        // The anchor stays: a range to a row above it starts there again.
        f.window->clear_all_marks();
        f.window->mark_range_to_current(f.row_of("01.jpg"));
        QCOMPARE(f.marked(), (QStringList{"01.jpg", "02.jpg"}));
        f.window->mark_all();
        QCOMPARE(f.marked().size(), 9);
        QVERIFY(f.status().startsWith(QStringLiteral("全件マーク 9 件   ")));
        f.window->clear_all_marks();
        QVERIFY(f.marked().isEmpty());
        QVERIFY(f.status().startsWith(QStringLiteral("マークを全解除   ")));
        f.window->_update_status(QStringLiteral("before"));
        f.window->clear_all_marks();  // nothing marked: the status line stays
        QVERIFY(f.status().startsWith(QStringLiteral("before   ")));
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
        f.window->toggle_mark_row(f.row_of("02.jpg"));
        f.window->toggle_mark_row(f.row_of("07.jpg"));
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

    void drag_row_beyond_the_edges() {
        Fixture f;
        make_tree(f);
        const QRect area = f.list()->viewport()->rect();
        QCOMPARE(f.list()->_drag_row_at(QPoint(5, area.bottom() + 40)), f.list()->count() - 1);
        QCOMPARE(f.list()->_drag_row_at(QPoint(5, -10)), 0);
    }

    void target_items() {
        Fixture f;
        make_tree(f);
        f.cursor(QStringLiteral("03.jpg"));
        auto names = [](const std::vector<QListWidgetItem*>& items) {
            QStringList out;
            for (QListWidgetItem* item : items) {
                out.append(renamer::on_disk_name(item));
            }
            return out;
        };
        QCOMPARE(names(f.window->_target_items()), QStringList{"03.jpg"});
        f.window->toggle_mark_row(f.row_of("08.jpg"));
        f.window->toggle_mark_row(f.row_of("01.jpg"));
        QCOMPARE(names(f.window->_target_items()), (QStringList{"01.jpg", "08.jpg"}));
        f.window->clear_all_marks();

        f.cursor(QStringLiteral("sub"));
        {
            ModalAnswer answer(click_button(QStringLiteral("全 9 件")));
            QCOMPARE(names(f.window->_target_items()).size(), 9);
            QCOMPARE(answer.title(), QStringLiteral("対象の選択"));
            QCOMPARE(answer.buttons(), (QStringList{"全 9 件", "キャンセル"}));
        }
        {
            ModalAnswer answer(click_button(QStringLiteral("キャンセル")));
            QVERIFY(f.window->_target_items().empty());
            QVERIFY(answer.answered());
        }

        Fixture folders_only;
        folders_only.folder(QStringLiteral("a"));
        folders_only.open();
        ModalAnswer none(click_button(QStringLiteral("キャンセル")), 300);
        QVERIFY(folders_only.window->_target_items().empty());
        QVERIFY(!none.answered());
    }

    void wheel_over_the_preview_steps_through_photos() {
        Fixture f;
        make_tree(f);
        auto wheel = [&f](int dy) {
            const QPointF pos(10, 10);
            QWheelEvent event(pos, f.window->preview->mapToGlobal(pos), QPoint(), QPoint(0, dy),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(f.window->preview, &event);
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
