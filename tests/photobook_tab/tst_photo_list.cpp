/*
 * Drives the whole photobook tab through TabFixture: each test writes folders of photos to disk,
 * builds the tab, loads the root, then works tick boxes, the view combo, keys, moves, resorts,
 * captions and dialogs, and checks the grid, table cells, labels and stored order. store_names
 * lists a folder's stored order with a leading "-" on photos left out of pasting, so it shows
 * positions and ticks together. Setup runs in a fixed order: folders and settings first, then
 * make_tab, then load, and settings written before make_tab decide the starting view. Work that
 * finishes later (thumbnail loaders, file facts, removal after unticking) is awaited with QTRY
 * checks or with live_loaders reaching 0.
 */
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "core/photos.h"
#include "photobook_tab/photo_icons.h"
#include "photobook_tab/tab_text.h"
#include "photobook_tab/thumb_loader.h"
#include "tab_fixture.h"

using namespace photobook_tab;

namespace {

void set_mtime(const QString& path, const QDateTime& when) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// The last red column and row of the badge, along lines through its middle (scale given).
QSize badge_size(const QImage& image, double scale) {
    const int y = int(4 * scale + 13 * scale);
    int w = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 100 && c.blue() < 100) {
            w = x;
        }
    }
    int h = 0;
    const int mid = y;
    for (int yy = 0; yy < image.height(); ++yy) {
        const QColor c = image.pixelColor(mid, yy);
        if (c.red() > 150 && c.green() < 100 && c.blue() < 100) {
            h = yy;
        }
    }
    return QSize(w, h);
}

}  // namespace

class TestPhotoList : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Slots are only declared here and defined below; Qt Test runs them in this order, badge_sizes
    // fed by badge_sizes_data.
    void numbers_in_thumbnail_and_page_view();
    void unticking_in_page_view_takes_the_photo_out();
    void photos_brought_back_in_page_view_get_their_thumbnails();
    void moving_in_page_view_keeps_excluded_photos_in_place();
    void moves_in_the_other_views_are_stored();
    void resort_by_name_and_by_date();
    void captions_and_list_labels();
    void focus_moves_between_table_and_grid();
    void view_mode_is_stored();
    void badge_sizes_data();
    void badge_sizes();
    void a_large_folder_opens_at_once();
    void a_portrait_photo_in_front_keeps_the_grid_whole();
    void preview_shows_the_photo_large();
};

void TestPhotoList::numbers_in_thumbnail_and_page_view() {
    TabFixture f;
    const QString a = f.folder("A", {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"});
    f.make_tab();
    f.load(f.root, false);
    f.set_check(f.grid_item("2.jpg"), Qt::Unchecked);
    QCOMPARE(f.grid()->count(), 5);
    // An unticked photo stays in the thumbnail view, drawn grey and struck out, with the exclusion
    // prefix on its tooltip; a ticked one has no font set and its tooltip is just its full path.
    QCOMPARE(f.grid_item("2.jpg").data(Qt::ForegroundRole).value<QColor>(), QColor(150, 150, 150));
    QVERIFY(f.grid_item("2.jpg").data(Qt::FontRole).value<QFont>().strikeOut());
    QVERIFY(f.grid_item("2.jpg")
                .data(Qt::ToolTipRole)
                .toString()
                .startsWith("除外中(貼り付けません) — "));
    QVERIFY(!f.grid_item("1.jpg").data(Qt::FontRole).isValid());
    QCOMPARE(f.grid_item("1.jpg").data(Qt::ToolTipRole).toString(), TabFixture::photo(a, "1.jpg"));
    QVERIFY(f.grid_label()->text().contains("  /  チェックを外すと貼りません"));

    // Combo index 2 is page view, which lists only the ticked photos; the page size follows the
    // form kind of the folder's table row, and the label's page count rounds up, (4 + kind - 1) /
    // kind, so kind 8 gives 1 page and kind 2 gives 2.
    f.view_combo()->setCurrentIndex(2);
    QCOMPARE(f.tab->view_mode(), QStringLiteral("page"));
    QCOMPARE(f.grid_names(), (QStringList{"1.jpg", "3.jpg", "4.jpg", "5.jpg"}));
    const int kind = f.row(f.tab->session().row_of(f.tab->current_folder())).kind;
    QCOMPARE(f.grid()->per_page(), kind);
    QCOMPARE(f.grid()->page_cols(), page_columns(kind));
    QVERIFY2(f.grid_label()->text().contains(
                 QStringLiteral("  /  %1 で 全 %2 ページ(貼る 4 枚だけを並べています)")
                     .arg(photobook_core::kind_label(kind))
                     .arg((4 + kind - 1) / kind)),
             qUtf8Printable(f.grid_label()->text()));
    // The form of the row sets the page layout.
    f.set_kind(0, f.tab->kinds().front());
    QCOMPARE(f.grid()->per_page(), f.tab->kinds().front());
}

void TestPhotoList::unticking_in_page_view_takes_the_photo_out() {
    TabFixture f;
    const QString a = f.folder("A", {"1.jpg", "2.jpg", "3.jpg"});
    // Stored before make_tab, so the tab opens in page view.
    f.settings->set_photo_view_mode("page");
    f.make_tab();
    f.load(f.root, false);
    QCOMPARE(f.grid()->count(), 3);
    f.set_check(f.grid_item("2.jpg"), Qt::Unchecked);
    QCOMPARE(f.grid()->count(), 3);  // not while the change is handled
    // The photo leaves the page view only after the event loop runs, hence the wait; the count
    // cell then shows used over total, 2 / 3.
    QTRY_COMPARE(f.grid_names(), (QStringList{"1.jpg", "3.jpg"}));
    QVERIFY(f.grid_label()->text().contains("貼る 2 枚"));
    QCOMPARE(f.cell(0, COL_COUNT).toString(), QStringLiteral("2 / 3"));

    // Unticking all empties the page view and shows the empty hint; ticking all brings the three
    // back in their stored order.
    f.set_all(false);
    QTRY_COMPARE(f.grid()->count(), 0);
    QVERIFY(f.grid_label()->text().contains("  /  貼る写真がありません(「すべて貼る」で戻せます)"));
    f.set_all(true);
    QTRY_COMPARE(f.grid_names(), (QStringList{"1.jpg", "2.jpg", "3.jpg"}));
    QCOMPARE(f.store_names(a), (QStringList{"1.jpg", "2.jpg", "3.jpg"}));

    // "選択を外す" takes each selected photo out.
    f.select({0, 2});
    f.button(QStringLiteral("選択を外す"))->click();
    QTRY_COMPARE(f.grid_names(), (QStringList{"2.jpg"}));
    // Rows 0 and 2 are unticked in place: the store keeps the order with both prefixed by "-", and
    // only 2.jpg remains in the grid.
    QCOMPARE(f.store_names(a), (QStringList{"-1.jpg", "2.jpg", "-3.jpg"}));
}

void TestPhotoList::photos_brought_back_in_page_view_get_their_thumbnails() {
    TabFixture f;
    f.folder("A", {"1.jpg", "2.jpg", "3.jpg"});
    f.make_tab();
    f.load(f.root, false);
    f.set_check(f.grid_item("2.jpg"), Qt::Unchecked);
    // Page view loads page thumbnails of the shown photos only.
    f.view_combo()->setCurrentIndex(2);
    // Waiting for the loaders first ensures that the only page thumbnail missing afterwards is
    // 2.jpg's, which was unticked while they ran.
    QTRY_COMPARE(f.tab->live_loaders(), 0);
    f.set_all(true);
    QCOMPARE(f.grid_names(), (QStringList{"1.jpg", "2.jpg", "3.jpg"}));
    // The bottom-right corner of the icon: blue in the photo, the placeholder's colour
    // while its thumbnail is missing. Drawing the row (here: asking for its icon) sends
    // for it.
    const auto corner = [&] {
        const QImage icon = f.grid_item("2.jpg")
                                .data(Qt::DecorationRole)
                                .value<QIcon>()
                                .pixmap(f.grid()->iconSize())
                                .toImage();
        return icon.pixelColor(icon.width() - 3, icon.height() - 3);
    };
    QCOMPARE(corner(), QColor(PLACEHOLDER_BG));
    // The corner must turn from the placeholder to the photo's blue once the load sent for by the
    // icon request completes; up to 30 s is allowed.
    QTRY_VERIFY_WITH_TIMEOUT(corner().blue() > 200, 30000);
}

void TestPhotoList::moving_in_page_view_keeps_excluded_photos_in_place() {
    TabFixture f;
    const QString a = f.folder("A", {"P1.jpg", "P2.jpg", "P3.jpg"});
    f.make_tab();
    f.load(f.root, false);
    f.set_check(f.grid_item("P2.jpg"), Qt::Unchecked);
    f.view_combo()->setCurrentIndex(2);
    QCOMPARE(f.grid_names(), (QStringList{"P1.jpg", "P3.jpg"}));
    // With P2 left out, row 1 of page view is P3; Ctrl+Left swaps it with P1, and in the store the
    // excluded P2 keeps index 1 while P3 and P1 trade the other slots: P1 -P2 P3 becomes P3 -P2
    // P1.
    f.grid()->set_current_row(1);
    QTest::keyClick(f.grid(), Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(f.grid_names(), (QStringList{"P3.jpg", "P1.jpg"}));
    QCOMPARE(f.store_names(a), (QStringList{"P3.jpg", "-P2.jpg", "P1.jpg"}));
    // Context menu's "末尾へ移動" goes through the same store.
    f.move_item(f.grid_item("P3.jpg"), false);
    QCOMPARE(f.store_names(a), (QStringList{"P1.jpg", "-P2.jpg", "P3.jpg"}));
}

void TestPhotoList::moves_in_the_other_views_are_stored() {
    TabFixture f;
    const QString a = f.folder("A", {"1.jpg", "2.jpg", "3.jpg", "4.jpg"});
    f.make_tab();
    f.load(f.root, false);
    f.set_check(f.grid_item("2.jpg"), Qt::Unchecked);
    f.grid()->set_current_row(0);
    // In thumbnail view the unticked 2.jpg is shown and counts as a row, so Ctrl+Right from row 0
    // swaps 1.jpg with it directly.
    QTest::keyClick(f.grid(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(f.store_names(a), (QStringList{"-2.jpg", "1.jpg", "3.jpg", "4.jpg"}));
    f.move_item(f.grid_item("4.jpg"), true);
    QCOMPARE(f.store_names(a), (QStringList{"4.jpg", "-2.jpg", "1.jpg", "3.jpg"}));
    // The grid's failure message reaches the status line; the grid shows the store.
    Q_EMIT f.grid()->dropFailed("並べ替えで枚数が変わりました(4 → 3)。元に戻します。");
    QCOMPARE(f.status()->text(),
             QStringLiteral("並べ替えで枚数が変わりました(4 → 3)。元に戻します。"));
    QCOMPARE(f.grid_names(), (QStringList{"4.jpg", "2.jpg", "1.jpg", "3.jpg"}));
    // Numbers follow the new order as the paste order, the left-out 2.jpg not counted:
    // the badge's role, and the label of list view.
    QCOMPARE(f.item(1).data(NUMBER_ROLE).toInt(), 0);
    QCOMPARE(f.item(2).data(NUMBER_ROLE).toInt(), 2);
    f.view_combo()->setCurrentIndex(1);
    QCOMPARE(f.item(3).data().toString(), QStringLiteral("3.  3"));
}

void TestPhotoList::resort_by_name_and_by_date() {
    TabFixture f;
    const QString a = f.folder("A", {"1.jpg", "2.jpg", "3.jpg", "4.jpg"});
    // Times ten days back, 2.jpg and 4.jpg sharing the same second, so the date order 2, 4, 3, 1
    // also shows the tie kept in name order; 3.jpg's exclusion and 1.jpg's caption travel with
    // their photos.
    const QDateTime base = QDateTime::currentDateTime().addDays(-10);
    set_mtime(TabFixture::photo(a, "1.jpg"), base.addSecs(300));
    set_mtime(TabFixture::photo(a, "2.jpg"), base.addSecs(100));
    set_mtime(TabFixture::photo(a, "3.jpg"), base.addSecs(200));
    set_mtime(TabFixture::photo(a, "4.jpg"), base.addSecs(100));
    f.make_tab();
    f.load(f.root, false);
    f.set_check(f.grid_item("3.jpg"), Qt::Unchecked);
    f.set_caption(f.grid_item("1.jpg"), QStringLiteral("一"));

    f.resort("date");
    QTRY_COMPARE(f.store_names(a), (QStringList{"2.jpg", "4.jpg", "-3.jpg", "1.jpg"}));
    QCOMPARE(f.tab->photos().list(a)[3].caption, std::optional<QString>("一"));
    f.resort("name");
    QTRY_COMPARE(f.store_names(a), (QStringList{"1.jpg", "2.jpg", "-3.jpg", "4.jpg"}));

    // A file gone since the folder was read: nothing is lost or doubled.
    f.resort("date");
    // After 2.jpg is deleted, the date resort puts it last and the name resort keeps it last;
    // nothing is dropped, and the grid still has four rows.
    QVERIFY(QFile::remove(TabFixture::photo(a, "2.jpg")));
    f.resort("date");
    QTRY_COMPARE(f.store_names(a), (QStringList{"4.jpg", "-3.jpg", "1.jpg", "2.jpg"}));
    f.resort("name");
    QTRY_COMPARE(f.store_names(a), (QStringList{"1.jpg", "-3.jpg", "4.jpg", "2.jpg"}));
    QCOMPARE(f.grid()->count(), 4);
}

void TestPhotoList::captions_and_list_labels() {
    TabFixture f;
    const QString a = f.folder("A", {"測点No1.jpg", "測点No2.jpg", "測点No3.jpg"});
    f.make_tab();
    f.load(f.root, false);
    f.view_combo()->setCurrentIndex(1);
    // The list label is the 1-based number, two spaces, and the name without extension.
    QCOMPARE(f.item(2).data().toString(), QStringLiteral("3.  測点No3"));
    // Dates and sizes are read on a worker thread and fill in.
    QTRY_VERIFY(!f.item(2).data(DATE_ROLE).toString().isEmpty());
    // The size text equals format_size of the file's byte size.
    QCOMPARE(f.item(2).data(SIZE_ROLE).toString(),
             format_size(QFileInfo(TabFixture::photo(a, "測点No3.jpg")).size()));
    QVERIFY(f.grid_label()->text().contains("［番号・ファイル名 ／ 撮影日時 ／ データサイズ］"));

    // The typed answer has spaces around it; the caption is stored and shown trimmed.
    test_support::ModalAnswer answer(test_support::type_text("  新しい名前  "));
    f.tab->edit_caption(f.item(0).data(PATH_ROLE).toString());
    QVERIFY(answer.answered());
    QCOMPARE(answer.title(), QStringLiteral("シートに書くファイル名を変える"));
    QCOMPARE(f.item(0).data().toString(), QStringLiteral("1.  新しい名前"));
    QCOMPARE(f.tab->photos().list(a)[0].caption, std::optional<QString>("新しい名前"));

    // An empty caption: the grid shows the file name, the sheet gets no text.
    f.set_caption(f.item(1), QString());
    QCOMPARE(f.item(1).data().toString(), QStringLiteral("2.  測点No2.jpg"));
    QCOMPARE(f.tab->session().jobs()[0].photos[1].caption, std::optional<QString>(QString()));
    f.set_caption(f.item(1), std::nullopt);
    QCOMPARE(f.item(1).data().toString(), QStringLiteral("2.  測点No2"));
    QCOMPARE(f.tab->photos().list(a)[1].caption, std::nullopt);
}

void TestPhotoList::focus_moves_between_table_and_grid() {
    TabFixture f;
    f.folder("A", {"1.jpg", "2.jpg", "3.jpg"});
    f.folder("B", {"1.jpg", "2.jpg"});
    f.folder("C", {});
    f.make_tab();
    f.tab->show();
    QVERIFY(QTest::qWaitForWindowActive(f.tab.get()));
    f.load(f.root, false);
    f.table()->setFocus();
    // Right in the table passes focus to the grid at the first photo; leaveLeft returns focus to
    // the table and clears cursor and selection, yet Right restores row 2 for the same folder.
    QTest::keyClick(f.table(), Qt::Key_Right);
    QTRY_COMPARE(QApplication::focusWidget(), f.grid());
    QCOMPARE(f.grid()->current_row(), 0);
    f.grid()->set_current_row(2);
    Q_EMIT f.grid()->leaveLeft();
    QCOMPARE(QApplication::focusWidget(), f.table());
    QCOMPARE(f.grid()->current_row(), -1);
    QVERIFY(f.grid()->selected_rows().empty());
    QTest::keyClick(f.table(), Qt::Key_Right);
    QCOMPARE(f.grid()->current_row(), 2);
    // Another folder starts at its first photo.
    Q_EMIT f.grid()->leaveLeft();
    // Changing to folder B in the table drops the remembered row, so the grid starts again at row
    // 0.
    f.set_current(1, COL_FOLDER);
    QTest::keyClick(f.table(), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), f.grid());
    QCOMPARE(f.grid()->current_row(), 0);
}

void TestPhotoList::view_mode_is_stored() {
    TabFixture f;
    f.folder("A", {"1.jpg"});
    // The stored mode "list" selects combo index 1 at creation; toggle_view_mode then goes list,
    // page, thumb, writes each step to the settings and keeps the grid's rows.
    f.settings->set_photo_view_mode("list");
    f.make_tab();
    QCOMPARE(f.view_combo()->currentIndex(), 1);
    QCOMPARE(f.grid()->view_mode(), QStringLiteral("list"));
    f.load(f.root, false);
    f.tab->toggle_view_mode();
    QCOMPARE(f.tab->view_mode(), QStringLiteral("page"));
    QCOMPARE(f.settings->photo_view_mode(), QStringLiteral("page"));
    QCOMPARE(f.grid()->view_mode(), QStringLiteral("page"));
    f.tab->toggle_view_mode();
    QCOMPARE(f.tab->view_mode(), QStringLiteral("thumb"));
    QCOMPARE(f.grid()->count(), 1);
}

void TestPhotoList::badge_sizes_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("size");  // the badge's last red pixel column and row
    // Each expected value is offset plus extent minus one, the index of the last red pixel: 26, 36
    // and 47 pixels wide for one, two and three digits, 26 high, all doubled at scale 2, while a
    // scale under 1 draws as 1.
    QTest::newRow("one digit") << 7 << 1.0 << QSize(4 + 26 - 1, 4 + 26 - 1);
    QTest::newRow("two digits") << 42 << 1.0 << QSize(4 + 36 - 1, 4 + 26 - 1);
    QTest::newRow("three digits") << 123 << 1.0 << QSize(4 + 47 - 1, 4 + 26 - 1);
    QTest::newRow("scale 2") << 7 << 2.0 << QSize(8 + 52 - 1, 8 + 52 - 1);
    QTest::newRow("scale below 1 reads as 1") << 7 << 0.3 << QSize(4 + 26 - 1, 4 + 26 - 1);
}

void TestPhotoList::badge_sizes() {
    QFETCH(int, number);
    QFETCH(double, scale);
    QFETCH(QSize, size);
    QPixmap base(160, 120);
    base.fill(Qt::white);
    const QPixmap badged = numbered_icon(base, number, scale);
    QCOMPARE(badged.size(), base.size());
    // The scan clamps the scale to at least 1, the same way the expected values do.
    const QSize found = badge_size(badged.toImage(), std::max(1.0, scale));
    // Antialiased edges: within a pixel.
    QVERIFY2(qAbs(found.width() - size.width()) <= 1 && qAbs(found.height() - size.height()) <= 1,
             qPrintable(QStringLiteral("%1x%2").arg(found.width()).arg(found.height())));
}

// Portrait and landscape icons share the thumbnail box's shape: the grid sizes every item
// like the first, so a portrait photo moved to the front must not narrow the others, and
// its badge sits on the picture at the same size as everyone else's.
void TestPhotoList::a_portrait_photo_in_front_keeps_the_grid_whole() {
    // A 90 × 120 portrait comes back padded to the full thumbnail size, not at its own width.
    const QPixmap portrait = numbered_icon(
        [] {
            QPixmap p(90, 120);
            p.fill(Qt::white);
            return p;
        }(),
        3, 1.0);
    QCOMPARE(portrait.size(), QSize(THUMB_W, THUMB_H));
    // The badge starts on the picture (which begins at x 35), not in the margin.
    const QImage shown = portrait.toImage();
    const auto red = [&](int x, int y) {
        const QColor c = shown.pixelColor(x, y);
        return c.red() > 150 && c.green() < 100 && c.blue() < 100;
    };
    // Red is expected 3 pixels into the badge on the picture, and neither in the left margin at x
    // 7 nor 2 pixels past the badge's 26-pixel width.
    QVERIFY(red(35 + 4 + 3, 4 + 13));
    QVERIFY(!red(4 + 3, 4 + 13));
    QVERIFY(!red(35 + 4 + 26 + 2, 4 + 13));

    TabFixture f;
    const QString a = f.folder("A", {"1.jpg", "2.jpg", "3.jpg", "4.jpg"});
    // A real 60 × 80 portrait is written so a portrait thumbnail is loaded; after it is moved to
    // the front and loading settles, every item's icon still has the full thumbnail size and every
    // cell is at least THUMB_W wide.
    test_support::write_marked_photo(TabFixture::photo(a, "5.jpg"), 60, 80);
    f.make_tab();
    f.tab->show();
    f.tab->resize(1280, 800);
    f.load(f.root, false);
    QTRY_COMPARE(f.tab->live_loaders(), 0);
    f.move_item(f.grid_item("5.jpg"), true);
    QTRY_COMPARE(f.tab->live_loaders(), 0);
    f.settle();
    QCOMPARE(f.grid_names().first(), QStringLiteral("5.jpg"));
    for (int i = 0; i < f.grid()->count(); ++i) {
        const QModelIndex item = f.item(i);
        QCOMPARE(item.data(Qt::DecorationRole)
                     .value<QIcon>()
                     .availableSizes()
                     .value(0, QSize(THUMB_W, THUMB_H)),
                 QSize(THUMB_W, THUMB_H));
        QVERIFY2(f.grid()->visualRect(item).width() >= THUMB_W, qPrintable(item.data().toString()));
    }
}

void TestPhotoList::a_large_folder_opens_at_once() {
    TabFixture f;
    const QString big = QDir(f.root).filePath("多い");
    QDir().mkpath(big);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // Writes 400 JPEGs named 0000.jpg to 0399.jpg, zero-padded to four digits, so name order
    // equals numeric order.
    for (int i = 0; i < 400; ++i) {
        QVERIFY(image.save(
            QDir(big).filePath(QStringLiteral("%1.jpg").arg(i, 4, 10, QLatin1Char('0')))));
    }
    f.folder("少ない", {"1.jpg"});
    f.make_tab();
    f.load(f.root, false);
    // Rows and grid are there with placeholders while the loader still runs.
    QCOMPARE(f.grid()->count(), 400);
    QVERIFY(!f.item(399).data(Qt::DecorationRole).value<QIcon>().isNull());
    // Switching folders does not wait for the loader; coming back keeps what it cached.
    f.set_current(1, COL_FOLDER);
    QCOMPARE(f.grid()->count(), 1);
    f.set_current(0, COL_FOLDER);
    // Back on the large folder, its loader is awaited for up to 30 s, and the progress row must
    // then hide.
    QTRY_COMPARE_WITH_TIMEOUT(f.tab->live_loaders(), 0, 30000);
    QTRY_VERIFY(f.progress_row()->isHidden());
    // Everything is cached now: showing the folder again reads nothing.
    f.set_current(1, COL_FOLDER);
    QTRY_COMPARE(f.tab->live_loaders(), 0);
    f.set_current(0, COL_FOLDER);
    // Checked without waiting: with every thumbnail cached, returning to the folder starts no
    // loader.
    QCOMPARE(f.tab->live_loaders(), 0);
    QVERIFY(f.progress_row()->isHidden());
}

void TestPhotoList::preview_shows_the_photo_large() {
    TabFixture f;
    f.folder("A", {"見本.jpg"});
    f.make_tab();
    f.load(f.root, false);
    // The dialog is rejected as soon as it opens; the signal is emitted directly, and the dialog's
    // title must be the file name.
    test_support::ModalAnswer answer(test_support::reject_dialog());
    Q_EMIT f.grid()->previewRequested(f.item(0).data(PATH_ROLE).toString());
    QVERIFY(answer.answered());
    QCOMPARE(answer.title(), QStringLiteral("見本.jpg"));
}

// QTEST_MAIN runs the slots; the moc include is needed because a Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestPhotoList)
#include "tst_photo_list.moc"
