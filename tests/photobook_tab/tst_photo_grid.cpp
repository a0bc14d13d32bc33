// The photo grid as the user drives it: views, keys, moves, drag and drop, painting.
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <memory>

#include "photobook_tab/green_selection_delegate.h"
#include "photobook_tab/item_roles.h"
#include "photobook_tab/photo_grid.h"
#include "photobook_tab/photo_list_model.h"
#include "photobook_tab/photobook_session.h"
#include "photobook_tab/thumb_cache.h"
#include "settings_store/settings.h"
#include "support/photo_fixtures.h"
#include "support/settings_sandbox.h"

using namespace photobook_tab;

namespace {

// The photos' names in grid order.
QStringList texts(const PhotoGrid& grid) {
    // Reads each row's PATH_ROLE and keeps completeBaseName, so "…/photos/P3.jpg" gives "P3"
    // whatever number prefix or caption the row displays; the result follows the model rows, not
    // the painted text.
    QStringList out;
    for (int r = 0; r < grid.count(); ++r) {
        out << QFileInfo(grid.model()->index(r, 0).data(PATH_ROLE).toString()).completeBaseName();
    }
    return out;
}

// Copies the grid's selected rows into a QList so they compare directly with the QList<int>
// columns of the data tables.
QList<int> selected_rows(const PhotoGrid& grid) {
    QList<int> rows;
    for (int r : grid.selected_rows()) {
        rows << r;
    }
    return rows;
}

// Numbering starts at 1: names(3) gives P1, P2, P3, matching the 1-based order strings in the test
// tables.
QStringList names(int n) {
    QStringList out;
    for (int i = 1; i <= n; ++i) {
        out << QStringLiteral("P%1").arg(i);
    }
    return out;
}

// Sum of the absolute red, green and blue differences, with alpha ignored, so it ranges from 0 to
// 765; for (120,130,140) against (100,130,150) it gives 20 + 0 + 10 = 30.
int colour_distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// Pixels of the rectangle close to colour.
int count_near(const QImage& image, const QRect& rect, const QColor& colour, int tolerance = 40) {
    int n = 0;
    // The rectangle is clipped to the image first, so a band placed partly above or beyond the
    // screenshot is counted only where it overlaps, and pixelColor is never asked for an outside
    // point; bottom and right are inclusive.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (colour_distance(image.pixelColor(x, y), colour) <= tolerance) {
                ++n;
            }
        }
    }
    return n;
}

// No real QDrag runs under the test platform, so the synthetic drag events carry this format to
// mark themselves as started by the grid.
const QString OWN_DRAG = QStringLiteral("application/x-kanamiru-test-own-drag");

// Takes drags marked as its own for drags it started itself.
class TestGrid : public PhotoGrid {
  protected:
    // The base check still runs first, so any drag the grid recognises by itself stays its own;
    // the extra format only widens the check for the synthetic events.
    bool _is_own_drag(const QDropEvent* event) const override {
        return PhotoGrid::_is_own_drag(event) || event->mimeData()->hasFormat(OWN_DRAG);
    }
};

}  // namespace

// Each test calls fill to build a fresh settings, session, model and grid; the sandbox and
// temporary directory live for the whole test object, and cleanup tears the per-test objects down
// after each function.
class TestPhotoGrid : public QObject {
    Q_OBJECT

    test_support::SettingsSandbox sandbox;
    // Only its path is used as a rule; the photos subfolder is created on disk only where a test
    // needs real files, as list_columns_are_painted does with mkpath.
    QTemporaryDir dir;
    std::unique_ptr<settings_store::Settings> settings;
    std::unique_ptr<PhotobookSession> session;
    // Held by value and shared by every model built in fill; cleanup clears it so icons inserted
    // for one test's paths never satisfy another test.
    ThumbCache thumbs;
    std::unique_ptr<PhotoListModel> model;
    std::unique_ptr<PhotoGrid> grid;

    QString folder() const { return QDir(dir.path()).filePath(QStringLiteral("photos")); }
    QString path_of(const QString& name) const {
        return QDir(folder()).filePath(name + QStringLiteral(".jpg"));
    }
    QModelIndex item(int row) const { return grid->model()->index(row, 0); }
    Qt::CheckState check(int row) const {
        return Qt::CheckState(item(row).data(Qt::CheckStateRole).toInt());
    }

    // A shown grid of n photos (all to be pasted, thumbnails in the cache) over a session,
    // with a green delegate, its viewport width fixed.
    void fill(int n, const QString& mode = VIEW_THUMB, int viewport_width = 600) {
        // Built in dependency order: the session takes the settings, the model takes the session
        // and the cache, and the grid is handed the model, so nothing is made before what it
        // refers to.
        settings = std::make_unique<settings_store::Settings>();
        session = std::make_unique<PhotobookSession>(*settings);
        model = std::make_unique<PhotoListModel>(*session, thumbs);
        // TestGrid rather than PhotoGrid, so the synthetic drag events sent by the drag tests
        // count as the grid's own.
        grid = std::make_unique<TestGrid>();
        grid->set_photos(model.get());
        // The delegate is parented to the grid and goes with it when cleanup resets the grid.
        grid->setItemDelegate(new GreenSelectionDelegate(grid.get(), false, true));
        grid->set_view_mode(mode);
        QPixmap icon(THUMB_W, THUMB_H);
        icon.fill(QColor(120, 130, 140));
        PhotoList photos;
        // Every photo is marked to be pasted and given no caption; the same grey icon is stored
        // under both the "t|" and the "p|" key of its path, so whichever key a view asks for is
        // already cached.
        for (const QString& name : names(n)) {
            photos << PhotoEntry{path_of(name), true, std::nullopt};
            thumbs.insert(QStringLiteral("t|") + path_of(name), icon);
            thumbs.insert(QStringLiteral("p|") + path_of(name), icon);
        }
        // The order goes into the session first; model->show then presents that stored order for
        // the folder in the chosen view.
        session->set_photo_order(folder(), photos);
        // Any mode string other than list or page, including an unknown one, maps to the thumbnail
        // view.
        model->show(folder(), mode == VIEW_LIST   ? PhotoView::List
                              : mode == VIEW_PAGE ? PhotoView::Page
                                                  : PhotoView::Thumb);
        // With the scroll bar off, the viewport width is the widget width less the frame on both
        // sides, so adding 2 * frameWidth makes the viewport exactly viewport_width, which the
        // next check and every row_step figure depend on.
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->resize(viewport_width + 2 * grid->frameWidth(), 700);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        QCOMPARE(grid->viewport()->width(), viewport_width);
        // Lets the view finish its delayed layout, so row rectangles and row_step are valid when
        // the test body starts.
        QCoreApplication::processEvents();
    }

    void select(const QList<int>& rows, int current) {
        // Converts to the std::vector that select_rows takes; current names the cursor row on its
        // own, and the selection may be empty.
        grid->select_rows(std::vector<int>(rows.begin(), rows.end()), current);
    }

    // Row rectangles are in viewport coordinates, the same ones the drag events sent to the
    // viewport use.
    QPoint centre_of(int row) { return grid->row_rect(row).center(); }

  private Q_SLOTS:
    // Qt Test calls this after every test function; the grid goes before the model it shows, and
    // the model before the session it was built on.
    void cleanup() {
        grid.reset();
        model.reset();
        session.reset();
        thumbs.clear();
    }

    void view_modes_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("view_mode");
        QTest::addColumn<bool>("wrapping");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("elide");
        QTest::newRow("thumb") << "thumb"
                               << "thumb" << int(QListView::IconMode) << true << 4
                               << int(Qt::ElideRight);
        QTest::newRow("list") << "list"
                              << "list" << int(QListView::ListMode) << false << 0
                              << int(Qt::ElideMiddle);
        QTest::newRow("page") << "page"
                              << "page" << int(QListView::IconMode) << true << 4
                              << int(Qt::ElideRight);
        // An unrecognised key falls back to the thumbnail settings, and view_mode() then reports
        // thumb rather than the requested name.
        QTest::newRow("unknown key")
            << "grid"
            << "thumb" << int(QListView::IconMode) << true << 4 << int(Qt::ElideRight);
    }
    void view_modes() {
        QFETCH(QString, mode);
        QFETCH(QString, kept);
        QFETCH(int, view_mode);
        QFETCH(bool, wrapping);
        QFETCH(int, spacing);
        QFETCH(int, elide);
        fill(4);
        grid->set_view_mode(VIEW_LIST);  // every switch starts from another mode
        grid->set_view_mode(mode);
        QCOMPARE(grid->view_mode(), kept);
        QCOMPARE(int(grid->viewMode()), view_mode);
        QCOMPARE(grid->isWrapping(), wrapping);
        QCOMPARE(grid->spacing(), spacing);
        QCOMPARE(int(grid->textElideMode()), elide);
        // page_mode and the 24-pixel page band belong to page view only; the other views report
        // false and 0.
        QCOMPARE(grid->page_mode(), kept == "page");
        QCOMPARE(grid->page_band(), kept == "page" ? 24 : 0);
        // The view mode switch resets the drag settings; they must be back.
        QCOMPARE(grid->movement(), QListView::Static);
        QCOMPARE(grid->dragDropMode(), QAbstractItemView::InternalMove);
        QCOMPARE(grid->defaultDropAction(), Qt::MoveAction);
        QVERIFY(grid->dragEnabled());
        QVERIFY(grid->viewport()->acceptDrops());
        // The view's own indicator stays off; the grid's drop marker is checked by pixel count in
        // drag_and_drop.
        QVERIFY(!grid->showDropIndicator());
        if (kept == "thumb") {
            QCOMPARE(grid->iconSize(), QSize(160, 120));
            QCOMPARE(grid->gridSize(), QSize(184, 166));
            QCOMPARE(grid->item_size_hint(), QSize(176, 158));
        }
        // List view lays rows top to bottom, one per visual row, so a vertical move is a single
        // row.
        if (kept == "list") {
            QCOMPARE(grid->flow(), QListView::TopToBottom);
            QCOMPARE(grid->row_step(), 1);
        }
    }

    void page_view_lays_out_pages() {
        fill(20, VIEW_THUMB, 800);
        grid->set_page_layout(8, 4);
        QCOMPARE(grid->iconSize(), QSize(160, 120));  // only page view uses the layout
        grid->set_view_mode(VIEW_PAGE);
        // The expected sizes come from page_cell for an 800-pixel width, so the test follows that
        // function instead of fixed numbers; with 4 columns a visual row holds 4 photos, which
        // row_step confirms after the layout pass.
        const PageCell cell = page_cell(800, false, 4, 4);
        QCOMPARE(grid->iconSize(), cell.icon);
        QCOMPARE(grid->page_icon_size(), cell.icon);
        QCOMPARE(grid->gridSize(), cell.grid);
        QCoreApplication::processEvents();
        QCOMPARE(grid->row_step(), 4);
        // Resizing re-divides the width; a 3-photo form is one row of three.
        grid->set_page_layout(3, 3);
        QCOMPARE(grid->gridSize(), page_cell(800, false, 3, 4).grid);
        // The expected grid size below is computed for a 600-pixel width, and after the resize the
        // 3-photo form gives row_step 3.
        grid->resize(602, 700);
        QCoreApplication::processEvents();
        QCOMPARE(grid->gridSize(), page_cell(600, false, 3, 4).grid);
        QCOMPARE(grid->row_step(), 3);
    }

    void row_step_and_left_edge() {
        fill(8);  // 600 wide: three 184-wide cells per visual row
        QCOMPARE(grid->row_step(), 3);
        const std::pair<int, bool> cases[] = {{0, true}, {1, false}, {2, false},
                                              {3, true}, {4, false}, {6, true}};
        // With row_step 3, rows 0, 3 and 6 start visual rows and are at the left edge; rows 1, 2
        // and 4 are not.
        for (auto [current, edge] : cases) {
            grid->set_current_row(current);
            QCOMPARE(grid->at_left_edge(), edge);
        }
        // With no current row at_left_edge is true, and clear_cursor also empties the selection.
        grid->clear_cursor();
        QCOMPARE(grid->current_row(), -1);
        QVERIFY(grid->selected_rows().empty());
        QVERIFY(grid->at_left_edge());
        // In list view each row is its own visual row, so any current row, here 4, is at the left
        // edge.
        grid->set_view_mode(VIEW_LIST);
        grid->set_current_row(4);
        QVERIFY(grid->at_left_edge());
    }

    void move_selected_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<int>>("selection");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("clamp");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QList<int>>("selected_after");
        // Traced: P2 at row 1 moved by 1 lands at row 2; P5 at row 4 cannot move on, so nothing
        // changes; P7 at row 6 with delta 3 and clamping stops at the last row, 7.
        QTest::newRow("one forward")
            << 5 << QList<int>{1} << 1 << 1 << false << "P1 P3 P2 P4 P5" << QList<int>{2};
        QTest::newRow("last cannot go on")
            << 5 << QList<int>{4} << 4 << 1 << false << "P1 P2 P3 P4 P5" << QList<int>{4};
        QTest::newRow("clamped to the end")
            << 8 << QList<int>{6} << 6 << 3 << true << "P1 P2 P3 P4 P5 P6 P8 P7" << QList<int>{7};
        // Rows 0 and 4 moved down by 3 are gathered into a block at rows 3 and 4 (P1, then P5);
        // moved up by 3, with row 0 already first, nothing moves even with clamping.
        QTest::newRow("scattered block down a row")
            << 8 << QList<int>{0, 4} << 0 << 3 << true << "P2 P3 P4 P1 P5 P6 P7 P8"
            << QList<int>{3, 4};
        QTest::newRow("scattered block cannot go up")
            << 8 << QList<int>{0, 4} << 4 << -3 << true << "P1 P2 P3 P4 P5 P6 P7 P8"
            << QList<int>{0, 4};
        // With an empty selection the current row moves alone, P4 from row 3 to row 2; with no
        // current row either, the order stays as it is.
        QTest::newRow("current only, no selection")
            << 5 << QList<int>{} << 3 << -1 << false << "P1 P2 P4 P3 P5" << QList<int>{2};
        QTest::newRow("neither") << 5 << QList<int>{} << -1 << 1 << false << "P1 P2 P3 P4 P5"
                                 << QList<int>{};
    }
    void move_selected() {
        QFETCH(int, n);
        QFETCH(QList<int>, selection);
        QFETCH(int, current);
        QFETCH(int, delta);
        QFETCH(bool, clamp);
        QFETCH(QString, order);
        QFETCH(QList<int>, selected_after);
        fill(n);
        // A current of -1 means no cursor, so the cursor is cleared explicitly before select is
        // called.
        if (current < 0) {
            grid->clear_cursor();
        }
        select(selection, current);
        QSignalSpy changed(grid.get(), &PhotoGrid::orderChanged);
        const QStringList before = texts(*grid);
        grid->move_selected(delta, clamp);
        QCOMPARE(texts(*grid).join(' '), order);
        // orderChanged must fire exactly once when the order changes and not at all when the move
        // is refused; selection and cursor are checked only after a real move, with the cursor on
        // the first row of the moved block.
        const bool moved = texts(*grid) != before;
        QCOMPARE(changed.count(), moved ? 1 : 0);
        if (moved) {
            QCOMPARE(selected_rows(*grid), selected_after);
            QCOMPARE(grid->current_row(), selected_after.first());
        }
    }

    void keys() {
        fill(8);  // three per visual row
        QSignalSpy changed(grid.get(), &PhotoGrid::orderChanged);
        QSignalSpy left(grid.get(), &PhotoGrid::leaveLeft);
        QSignalSpy preview(grid.get(), &PhotoGrid::previewRequested);

        select({7}, 7);
        // P8 at row 7 is last, so Ctrl+Right changes nothing; Ctrl+Left then swaps it before P7.
        QTest::keyClick(grid.get(), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(changed.count(), 0);
        QTest::keyClick(grid.get(), Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(texts(*grid).join(' '), "P1 P2 P3 P4 P5 P6 P8 P7");
        // row_step is 3, so P8 goes from row 6 to row 3.
        QTest::keyClick(grid.get(), Qt::Key_Up, Qt::ControlModifier);  // one visual row up
        QCOMPARE(texts(*grid).join(' '), "P1 P2 P3 P8 P4 P5 P6 P7");
        QTest::keyClick(grid.get(), Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(changed.count(), 2);  // modifiers are compared exactly

        select({1, 4}, 1);
        // From P1 P2 P3 P8 P4 P5 P6 P7, rows 1 and 4 (P2 and P4) move down by 3 and close into a
        // block at rows 4 and 5.
        QTest::keyClick(grid.get(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(texts(*grid).join(' '), "P1 P3 P8 P5 P2 P4 P6 P7");
        QCOMPARE(selected_rows(*grid), (QList<int>{4, 5}));

        // Space: the first is ticked, so all of them are unticked, and back; the session
        // holds the choice.
        QTest::keyClick(grid.get(), Qt::Key_Space);
        QCOMPARE(check(4), Qt::Unchecked);
        QCOMPARE(check(5), Qt::Unchecked);
        QCOMPARE(check(3), Qt::Checked);
        QCOMPARE(session->used_count(folder()), 6);
        // Only row 5 is ticked, so the first selected row, 4, stays unticked and the next Space
        // ticks both: the first selected row alone decides the new state, and used_count follows
        // it, 6 and then 8.
        QVERIFY(grid->model()->setData(item(5), int(Qt::Checked), Qt::CheckStateRole));
        QTest::keyClick(grid.get(), Qt::Key_Space);
        QCOMPARE(check(4), Qt::Checked);
        QCOMPARE(check(5), Qt::Checked);
        QCOMPARE(session->used_count(folder()), 8);

        // ← leaves only from the first photo of a visual row.
        select({}, 4);
        // Row 4 does not start a visual row when row_step is 3, so Left only moves the cursor to
        // row 3; from row 3, a row start, Left emits leaveLeft and the cursor stays put.
        QTest::keyClick(grid.get(), Qt::Key_Left);
        QCOMPARE(left.count(), 0);
        QCOMPARE(grid->current_row(), 3);
        QTest::keyClick(grid.get(), Qt::Key_Left);
        QCOMPARE(left.count(), 1);
        QCOMPARE(grid->current_row(), 3);

        // Return asks for a preview of the current row's path; Enter with the keypad modifier does
        // not, and with no current row Return emits nothing.
        QTest::keyClick(grid.get(), Qt::Key_Return);
        QCOMPARE(preview.count(), 1);
        QCOMPARE(preview.at(0).at(0).toString(), item(3).data(PATH_ROLE).toString());
        QTest::keyClick(grid.get(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(preview.count(), 1);
        grid->clear_cursor();
        QTest::keyClick(grid.get(), Qt::Key_Return);
        QCOMPARE(preview.count(), 1);
    }

    // A real drag with the mouse: press on the photos, move over the target, release.
    void drag_and_drop_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<int>>("dragged");
        QTest::addColumn<int>("target");  // row under the pointer; -1: empty space
        QTest::addColumn<bool>("after");  // right (or lower) half of the target
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("order");
        // number is the 1-based place the first dragged photo takes: P2 dropped after P4 ends
        // fourth, and P1 and P3 dropped behind the last end fourth and fifth.
        QTest::newRow("photo 2 onto right half of photo 4")
            << "thumb" << QList<int>{1} << 3 << true << 4 << "P1 P3 P4 P2 P5";
        QTest::newRow("onto left half of photo 1")
            << "thumb" << QList<int>{3} << 0 << false << 1 << "P4 P1 P2 P3 P5";
        QTest::newRow("behind the last")
            << "thumb" << QList<int>{0, 2} << -1 << false << 4 << "P2 P4 P5 P1 P3";
        QTest::newRow("list: lower half of photo 3")
            << "list" << QList<int>{0} << 2 << true << 3 << "P2 P3 P1 P4 P5";
        QTest::newRow("page view")
            << "page" << QList<int>{4} << 1 << false << 2 << "P1 P5 P2 P3 P4";
    }
    void drag_and_drop() {
        QFETCH(QString, mode);
        QFETCH(QList<int>, dragged);
        QFETCH(int, target);
        QFETCH(bool, after);
        QFETCH(int, number);
        QFETCH(QString, order);
        fill(5, mode);
        select(dragged, dragged.first());
        QSignalSpy changed(grid.get(), &PhotoGrid::orderChanged);
        QSignalSpy failed(grid.get(), &PhotoGrid::dropFailed);

        // For empty space the pointer goes 20 pixels below the last row in list view and 10 pixels
        // right of the last cell otherwise; for a target, a quarter of the cell's width (height in
        // list view) off its centre picks the left or right, upper or lower half.
        QPoint to;
        if (target < 0) {
            const QRect last = grid->row_rect(grid->count() - 1);
            to = mode == VIEW_LIST ? QPoint(40, last.bottom() + 20)
                                   : QPoint(last.right() + 10, last.center().y());
        } else {
            const QRect r = grid->row_rect(target);
            const int dx = mode == VIEW_LIST ? 0 : (after ? r.width() / 4 : -r.width() / 4);
            const int dy = mode == VIEW_LIST ? (after ? r.height() / 4 : -r.height() / 4) : 0;
            to = r.center() + QPoint(dx, dy);
        }
        // The test platform runs no real drag, so the drag's events are sent as the
        // platform would send them, carrying the grid's own item data.
        QMimeData mime;
        mime.setData(OWN_DRAG, QByteArray("1"));
        const QPoint from = centre_of(dragged.first());
        // The enter event is placed on the first dragged photo; both move and copy are offered,
        // and the grid must choose move.
        QDragEnterEvent enter(from, Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(grid->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::MoveAction);
        QDragMoveEvent move(to, Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(grid->viewport(), &move);
        QVERIFY(move.isAccepted());
        // Marker row, number and screenshot are taken before the drop, since the drop clears the
        // marker, as the last check confirms.
        const std::optional<int> seen_row = grid->drop_row();
        const int seen_number = grid->drop_no();
        const QImage shot = grid->viewport()->grab().toImage();
        // More than 50 pixels within 30 of DROP_LINE anywhere in the viewport counts as the marker
        // being painted.
        const int marker_pixels = count_near(shot, shot.rect(), QColor(DROP_LINE), 30);
        QDropEvent drop(QPointF(to), Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(grid->viewport(), &drop);
        // Accepted with no action, so that the view removes nothing after the drag.
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::IgnoreAction);

        QVERIFY(seen_row.has_value());
        QCOMPARE(seen_number, number);
        QVERIFY2(marker_pixels > 50, "the drop marker and its label are painted");
        QCOMPARE(texts(*grid).join(' '), order);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(grid->count(), 5);
        // The moved photos stay selected, as many as were dragged.
        QCOMPARE(selected_rows(*grid).size(), dragged.size());
        QVERIFY(!grid->drop_row().has_value());
    }

    void leaving_removes_the_marker() {
        fill(5);
        select({0}, 0);
        QMimeData mime;
        mime.setData(OWN_DRAG, QByteArray("1"));
        // Entering over photo 1 already sets the marker there; moving P1 over the centre of row 2
        // shows number 2, and the leave event must clear the marker.
        QDragEnterEvent enter(centre_of(0), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(grid->viewport(), &enter);
        QCOMPARE(grid->drop_row(), std::optional(0));
        QDragMoveEvent move(centre_of(2), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(grid->viewport(), &move);
        QCOMPARE(grid->drop_row(), std::optional(2));
        QCOMPARE(grid->drop_no(), 2);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(grid->viewport(), &leave);
        QVERIFY(!grid->drop_row().has_value());
    }

    void drops_from_elsewhere_are_refused() {
        fill(3);
        QListWidget other;
        other.addItem(QStringLiteral("X"));
        auto* mime = new QMimeData();
        mime->setText(QStringLiteral("X"));
        // The data carries only text, without the own-drag format, and the event is pre-accepted,
        // so the check proves the grid rejects it actively; the later drop leaves the order
        // untouched.
        QDragEnterEvent enter(QPoint(20, 20), Qt::MoveAction, mime, Qt::LeftButton, {});
        enter.setAccepted(true);
        QCoreApplication::sendEvent(grid->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::MoveAction, mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(grid->viewport(), &drop);
        QCOMPARE(texts(*grid).join(' '), "P1 P2 P3");
        delete mime;
    }

    void name_column_is_the_widest_name() {
        fill(3, VIEW_LIST);
        // A new caption is measured as soon as the session has it.
        session->set_caption(folder(), path_of("P2"),
                             QStringLiteral("とても長い写真の名前_0123456789.jpg"));
        QCOMPARE(item(1).data().toString(),
                 QStringLiteral("2.  とても長い写真の名前_0123456789.jpg"));
        const int widest = grid->fontMetrics().horizontalAdvance(item(1).data().toString());
        // The expected width is the widest label's advance plus the fixed 34 and 24 around it.
        QCOMPARE(grid->name_column_width(), 34 + widest + 24);
    }

    // Page view of an 8-photo form: lines between pages, none above the first.
    void page_lines_between_pages() {
        // 16 photos in 8-photo pages of 4 columns give pages starting at rows 0 and 8; row 4
        // begins the second visual row inside the first page and must get no line.
        fill(16, VIEW_THUMB, 900);
        grid->set_page_layout(8, 4);
        grid->set_view_mode(VIEW_PAGE);
        // The tall resize keeps both pages in the grab; each line is expected one spacing above
        // the top of a page's first row.
        grid->resize(902, 1400);
        QCoreApplication::processEvents();
        QCOMPARE(grid->row_step(), 4);
        const QImage shot = grid->viewport()->grab().toImage();
        const int line_y = grid->row_rect(8).top() - grid->spacing();
        const int first_y = grid->row_rect(0).top() - grid->spacing();
        const int mid_y = grid->row_rect(4).top() - grid->spacing();
        const QColor blue(PAGE_LINE);
        // A three-pixel band allows a one-pixel offset of the line; a single pixel row with fewer
        // than width - 100 blue pixels proves there are gaps between dashes.
        const int on_line = count_near(shot, QRect(0, line_y - 1, shot.width(), 3), blue);
        QVERIFY2(on_line > 200, qPrintable(QString::number(on_line)));
        // Dashed: gaps along the line.
        QVERIFY(count_near(shot, QRect(0, line_y, shot.width(), 1), blue) < shot.width() - 100);
        QCOMPARE(count_near(shot, QRect(0, first_y - 1, shot.width(), 3), blue), 0);
        QCOMPARE(count_near(shot, QRect(0, mid_y - 1, shot.width(), 3), blue), 0);
    }

    // One selected photo: only the green frame; several: green background as well.
    void selection_is_green() {
        fill(3);
        const QRect r1 = grid->row_rect(1);
        select({1}, 1);
        QImage shot = grid->viewport()->grab().toImage();
        const QColor frame(SELECT_BORDER);
        const QColor fill_colour(SELECT_BG);
        // The frame is sampled one pixel inside the left and the top edge of the selected cell,
        // and no fill colour may appear in it; the unselected row 0 shows no frame.
        QVERIFY(colour_distance(shot.pixelColor(r1.left() + 1, r1.center().y()), frame) < 30);
        QVERIFY(colour_distance(shot.pixelColor(r1.center().x(), r1.top() + 1), frame) < 30);
        QCOMPARE(count_near(shot, r1, fill_colour, 20), 0);
        const QRect r0 = grid->row_rect(0);
        QCOMPARE(count_near(shot, r0, frame, 20), 0);

        select({0, 1}, 0);
        shot = grid->viewport()->grab().toImage();
        // With two selected, both cells show the fill, and the frame stays as well.
        QVERIFY(count_near(shot, r0, fill_colour, 20) > 100);
        QVERIFY(count_near(shot, r1, fill_colour, 20) > 100);
        QVERIFY(count_near(shot, r0, frame, 20) > 100);
    }

    void list_columns_are_painted() {
        fill(3, VIEW_LIST);
        // Dates and sizes of the first two, read by the session; the third has none.
        QDir().mkpath(folder());
        for (const char* name : {"P1", "P2"}) {
            test_support::write_marked_photo(path_of(QString::fromLatin1(name)), 32, 24);
        }
        QSignalSpy facts(session.get(), &PhotobookSession::factsReady);
        // Facts are read asynchronously, so the test waits until the session holds both, then
        // hands their paths to the model so its date and size roles fill in.
        session->request_facts({path_of("P1"), path_of("P2")});
        QTRY_VERIFY(session->facts(path_of("P2")) && session->facts(path_of("P1")));
        model->facts_arrived({path_of("P1"), path_of("P2")});
        QVERIFY(!item(0).data(DATE_ROLE).toString().isEmpty());
        QVERIFY(!item(0).data(SIZE_ROLE).toString().isEmpty());
        QVERIFY(item(2).data(DATE_ROLE).toString().isEmpty());
        QCoreApplication::processEvents();
        const QImage shot = grid->viewport()->grab().toImage();
        // The date and size cells are recomputed from the row rect, the font metrics and the name
        // column width through the delegate's column_rects; the wide tolerance of 120 takes in
        // antialiased text pixels.
        const auto rects_of = [&](int row) {
            return GreenSelectionDelegate::column_rects(grid->row_rect(row), grid->fontMetrics(),
                                                        grid->name_column_width());
        };
        const QColor text = grid->palette().color(QPalette::Text);
        QVERIFY(count_near(shot, rects_of(0).date, text, 120) > 20);
        QVERIFY(count_near(shot, rects_of(0).size, text, 120) > 10);
        QCOMPARE(count_near(shot, rects_of(2).date, text, 120), 0);  // empty text skipped
    }

    // The folder table: a selected row is framed as one, across all cells.
    void table_row_frame() {
        QTableWidget table(3, 3);
        // Whole-row selection with the cursor in the middle cell; the frame must run along the top
        // and bottom of all three cells but close only at the outer left of the first cell and the
        // outer right of the last.
        table.setItemDelegate(new GreenSelectionDelegate(&table, true, false));
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                table.setItem(r, c, new QTableWidgetItem(QString()));
            }
        }
        table.resize(400, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        table.setCurrentCell(1, 1);
        table.selectRow(1);
        QCoreApplication::processEvents();
        const QImage shot = table.viewport()->grab().toImage();
        const QRect c0 = table.visualRect(table.model()->index(1, 0));
        const QRect c1 = table.visualRect(table.model()->index(1, 1));
        const QRect c2 = table.visualRect(table.model()->index(1, 2));
        const QColor frame(SELECT_BORDER);
        for (const QRect& c : {c0, c1, c2}) {
            QVERIFY(colour_distance(shot.pixelColor(c.center().x(), c.top() + 1), frame) < 30);
            QVERIFY(colour_distance(shot.pixelColor(c.center().x(), c.bottom() - 1), frame) < 30);
        }
        QVERIFY(colour_distance(shot.pixelColor(c0.left() + 1, c0.center().y()), frame) < 30);
        // The middle cell's inner left edge must not be framed, which is what makes the row read
        // as one frame; a cell of unselected row 0, trimmed by 2 pixels, must hold no frame
        // colour.
        QVERIFY(colour_distance(shot.pixelColor(c1.left() + 1, c1.center().y()), frame) > 60);
        QVERIFY(colour_distance(shot.pixelColor(c2.right() - 1, c2.center().y()), frame) < 30);
        const QRect other = table.visualRect(table.model()->index(0, 1));
        QCOMPARE(count_near(shot, other.adjusted(2, 2, -2, -2), frame, 20), 0);
    }
};

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because a Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestPhotoGrid)
#include "tst_photo_grid.moc"
