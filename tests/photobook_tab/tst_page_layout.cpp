// The grid's and the picker's arithmetic, in tables.
#include <QFont>
#include <QFontMetrics>
#include <QtTest>

#include "photobook_tab/form_picker.h"
#include "photobook_tab/green_selection_delegate.h"
#include "photobook_tab/page_layout.h"

using namespace photobook_tab;

using Rows = std::vector<int>;
// Registering these types lets QTest data columns and QFETCH carry them.
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(std::optional<int>)

class TestPageLayout : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void page_columns_by_kind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("cols");
        // The table is the whole expectation: kinds at or below 1 give one column, and above that
        // the count is listed per kind, e.g. 7 gives 4 and 14 gives 2.
        const std::pair<int, int> cases[] = {{-3, 1}, {0, 1},  {1, 1},  {2, 2},  {3, 3},
                                             {4, 4},  {5, 4},  {6, 3},  {7, 4},  {8, 4},
                                             {9, 3},  {10, 2}, {12, 4}, {14, 2}, {15, 3}};
        for (auto [kind, cols] : cases) {
            QTest::addRow("%d", kind) << kind << cols;
        }
    }
    void page_columns_by_kind() {
        QFETCH(int, kind);
        QFETCH(int, cols);
        QCOMPARE(page_columns(kind), cols);
    }

    void page_cell_sizes_data() {
        QTest::addColumn<int>("viewport");
        QTest::addColumn<bool>("scrollbar");
        QTest::addColumn<int>("cols");
        QTest::addColumn<QSize>("icon");
        // Three across at 800: 800 - 4 - 3 x 8 = 772, over 3 gives a cell 257 wide. The icon is 48
        // narrower, 209, and 3/4 as tall rounded down, 156; the cell is 56 taller than the icon,
        // 212. In these rows the cell never drops below 90 wide and the icon never exceeds 480
        // wide.
        QTest::addColumn<QSize>("grid");
        // width - 4 (- 2 with a scroll bar), less two spacings per column, shared out.
        QTest::newRow("three across") << 800 << false << 3 << QSize(209, 156) << QSize(257, 212);
        QTest::newRow("scroll bar narrows")
            << 800 << true << 3 << QSize(208, 156) << QSize(256, 212);
        QTest::newRow("four across") << 400 << false << 4 << QSize(43, 32) << QSize(91, 88);
        QTest::newRow("never below 90") << 200 << false << 4 << QSize(42, 31) << QSize(90, 87);
        QTest::newRow("icon at most 480")
            << 3000 << false << 2 << QSize(480, 360) << QSize(1490, 416);
        QTest::newRow("one across") << 604 << false << 1 << QSize(480, 360) << QSize(592, 416);
    }
    void page_cell_sizes() {
        QFETCH(int, viewport);
        QFETCH(bool, scrollbar);
        QFETCH(int, cols);
        QFETCH(QSize, icon);
        QFETCH(QSize, grid);
        // With 4 as the last argument, each column costs the 8 pixels taken off in the widths
        // above.
        const PageCell cell = page_cell(viewport, scrollbar, cols, 4);
        QCOMPARE(cell.icon, icon);
        QCOMPARE(cell.grid, grid);
    }

    void overlay_size_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("pixels");
        // The size stays within 18 to 58, and the row names say whether width or height limits it;
        // an empty page gets the floor.
        QTest::newRow("capped at 58") << 1000 << 400 << 58;
        QTest::newRow("never below 18") << 200 << 300 << 18;
        QTest::newRow("by height") << 600 << 150 << 39;
        QTest::newRow("by width") << 500 << 400 << 42;
        QTest::newRow("empty page") << 0 << 0 << 18;
    }
    void overlay_size() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, pixels);
        QCOMPARE(page_overlay_pixel_size(width, height), pixels);
    }

    void drop_numbers_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<Rows>("dragged");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("number");
        // The number is the 1-based place the first dragged photo ends up at: position, less the
        // dragged rows before it, plus one. Row 1 dropped at position 4 of 5 gives 4 - 1 + 1 = 4;
        // rows {0, 4} dropped at 4 count only row 0, also giving 4.
        QTest::newRow("photo 2 onto right half of photo 4") << 4 << Rows{1} << 5 << 4;
        QTest::newRow("behind the last") << 5 << Rows{1} << 5 << 5;
        QTest::newRow("before the first") << 0 << Rows{3} << 5 << 1;
        QTest::newRow("onto itself") << 2 << Rows{2} << 5 << 3;
        QTest::newRow("two scattered to the end") << 8 << Rows{0, 4} << 8 << 7;
        QTest::newRow("two scattered into the middle") << 4 << Rows{0, 4} << 8 << 4;
        QTest::newRow("nothing dragged") << 3 << Rows{} << 5 << 4;
        QTest::newRow("everything dragged") << 3 << Rows{0, 1, 2} << 3 << 1;
    }
    void drop_numbers() {
        QFETCH(int, position);
        QFETCH(Rows, dragged);
        QFETCH(int, count);
        QFETCH(int, number);
        QCOMPARE(drop_number(position, dragged, count), number);
    }

    void block_moves_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("clamp");
        QTest::addColumn<std::optional<int>>("moved");
        // Without clamp, a step that would push the block out of 0 to count - 1 yields nothing.
        // With clamp the delta shrinks to fit: row 6 of 8 by +3 becomes +1. A delta that ends up 0
        // yields nothing.
        QTest::newRow("last one step on") << 4 << 4 << 5 << 1 << false << std::optional<int>();
        QTest::newRow("first one step back") << 0 << 0 << 5 << -1 << false << std::optional<int>();
        QTest::newRow("last row down to the end") << 6 << 6 << 8 << 3 << true << std::optional(1);
        QTest::newRow("first row up to the start")
            << 2 << 2 << 8 << -3 << true << std::optional(-2);
        QTest::newRow("1 and 5 up: already first")
            << 0 << 4 << 8 << -3 << true << std::optional<int>();
        QTest::newRow("1 and 5 down a row") << 0 << 4 << 8 << 3 << true << std::optional(3);
        QTest::newRow("plain step") << 2 << 3 << 8 << 1 << false << std::optional(1);
        QTest::newRow("zero") << 2 << 3 << 8 << 0 << true << std::optional<int>();
        QTest::newRow("too far without clamp") << 1 << 1 << 8 << 7 << false << std::optional<int>();
    }
    void block_moves() {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, count);
        QFETCH(int, delta);
        QFETCH(bool, clamp);
        QFETCH(std::optional<int>, moved);
        QCOMPARE(block_move_delta(first, last, count, delta, clamp), moved);
    }

    void popup_positions_data() {
        QTest::addColumn<QPoint>("below");
        QTest::addColumn<int>("above");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("position");
        // The second screen starts at x 1600, so positions are global and the popup stays within
        // whichever screen is given.
        const QRect screen(0, 0, 1600, 1000);
        const QRect second(1600, 0, 1920, 1080);
        // The popup is 300 x 250.
        QTest::newRow("room below") << QPoint(100, 500) << 470 << screen << QPoint(100, 500);
        QTest::newRow("right edge") << QPoint(1500, 500) << 470 << screen << QPoint(1295, 500);
        QTest::newRow("left edge") << QPoint(-50, 100) << 70 << screen << QPoint(4, 100);
        // below is the top left for opening under the anchor, and above is the y the popup's
        // bottom meets when it opens over it. At 900 a 250-high popup would pass the bottom at
        // 1000, so it opens at 870 - 250 = 620. Sideways it is kept inside the screen, 4 pixels in
        // on the left.
        QTest::newRow("bottom: opens above")
            << QPoint(100, 900) << 870 << screen << QPoint(100, 620);
        QTest::newRow("just fits below") << QPoint(100, 750) << 720 << screen << QPoint(100, 750);
        // 751 + 250 passes 1000 by one pixel, so it opens above, at 721 - 250 = 471.
        QTest::newRow("one pixel too low") << QPoint(100, 751) << 721 << screen << QPoint(100, 471);
        // A 300-high screen fits the popup neither below nor above, so it is pinned 4 pixels from
        // the top.
        QTest::newRow("no room either way")
            << QPoint(10, 150) << 120 << QRect(0, 0, 800, 300) << QPoint(10, 4);
        QTest::newRow("second screen") << QPoint(1700, 50) << 20 << second << QPoint(1700, 50);
    }
    void popup_positions() {
        QFETCH(QPoint, below);
        QFETCH(int, above);
        QFETCH(QRect, screen);
        QFETCH(QPoint, position);
        QCOMPARE(popup_position(below, above, QSize(300, 250), screen), position);
    }

    void list_columns_follow_the_name() {
        const QFontMetrics metrics{QFont()};
        // The date and size columns are sized to sample text plus 24 pixels and follow the name
        // column.
        const int date_w = metrics.horizontalAdvance(QStringLiteral("2026/00/00 00:00:00")) + 24;
        const int size_w = metrics.horizontalAdvance(QStringLiteral("9999.9 MB")) + 24;
        const QRect item(10, 40, 2000, 22);
        const struct {
            int name_width;
            int item_width;
            int expected;
        } cases[] = {{300, 2000, 300},
                     {50, 2000, 120},
                     {3000, 1000, 1000 - date_w - size_w - 8},
                     {300, 100, 120}};
        // The name column takes name_width, at least 120, and at most the item width less the date
        // and size columns and 8 pixels. The minimum wins even when the item is only 100 wide.
        for (const auto& c : cases) {
            const QRect r(item.left(), item.top(), c.item_width, item.height());
            const auto rects = GreenSelectionDelegate::column_rects(r, metrics, c.name_width);
            QCOMPARE(rects.name, QRect(10, 40, c.expected, 22));
            QCOMPARE(rects.date, QRect(10 + c.expected, 40, date_w, 22));
            QCOMPARE(rects.size, QRect(10 + c.expected + date_w, 40, size_w, 22));
        }
    }
};

QTEST_MAIN(TestPageLayout)
#include "tst_page_layout.moc"
