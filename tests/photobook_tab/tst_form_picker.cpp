// The form picker: page sketches, cards, the popup's keys and placement, the combo box.
#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QtTest>

#include "photobook_tab/form_picker.h"
#include "photobook_tab/photo_grid.h"

using namespace photobook_tab;

namespace {

// Runs of pixels of colour along a line: how many separate frames the line crosses.
int runs_of(const QImage& image, QPoint from, QPoint step, int steps, const QColor& colour) {
    // Counts entries into the colour, not pixels: along frame, frame, paper, frame it returns 2.
    // Colours must match exactly, so a blended edge pixel counts as outside.
    int runs = 0;
    bool inside = false;
    QPoint p = from;
    for (int i = 0; i < steps; ++i, p += step) {
        const bool hit = image.pixelColor(p) == colour;
        if (hit && !inside) {
            ++runs;
        }
        inside = hit;
    }
    return runs;
}

// Posted DeferredDelete events are sent explicitly, so objects released with deleteLater are
// really gone and QPointers to them read null.
void flush_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Five kinds give five cards in this order. SHAPES maps a kind to (across, down); kind 3 has no
// entry, so it falls back to 1 across and 3 down.
const std::vector<int> KINDS{2, 3, 4, 6, 8};
const FormShapes SHAPES{{2, {1, 2}}, {4, {2, 2}}, {6, {2, 3}}, {8, {4, 2}}};

}  // namespace

class TestFormPicker : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void sketch_has_the_frames_data() {
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::newRow("1 x 3") << 1 << 3;
        QTest::newRow("4 x 2") << 4 << 2;
        QTest::newRow("2 x 3") << 2 << 3;
        QTest::newRow("3 x 1") << 3 << 1;
    }
    void sketch_has_the_frames() {
        QFETCH(int, cols);
        QFETCH(int, rows);
        // The page is drawn at (10, 10) on a black image 20 pixels larger each way, so anything
        // left black lies outside the sketch.
        QImage image(PAGE_W + 20, PAGE_H + 20, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            draw_form_page(painter, QRect(10, 10, PAGE_W, PAGE_H), cols, rows);
        }
        const QColor paper(FORM_PAPER);
        const QColor frame(FORM_FRAME);
        // A point near the page's lower left corner is paper, while the image corner outside the
        // page stays black.
        QCOMPARE(image.pixelColor(12, PAGE_H + 8), paper);
        QCOMPARE(image.pixelColor(2, 2), QColor(Qt::black));
        // Across the first row of frames, and down the first column.
        const int inner_left = 16;
        const int top = 26;
        const int cell_h = (PAGE_H + 10 - 6 - 1 - top) / rows;
        // A third of the way down the first cell row, the horizontal scan crosses each of the cols
        // frames once.
        const int y = top + cell_h / 3;
        QCOMPARE(runs_of(image, QPoint(inner_left, y), QPoint(1, 0), PAGE_W - 12, frame), cols);
        // Down the first column the scan meets each of the rows frames once; two pixels further
        // left it meets one caption line per frame instead.
        QCOMPARE(runs_of(image, QPoint(inner_left + 6, top), QPoint(0, 1), PAGE_H - 18, frame),
                 rows);
        // A caption line in the text-line colour under every frame of the first column.
        QCOMPARE(runs_of(image, QPoint(inner_left + 4, top), QPoint(0, 1), PAGE_H - 18,
                         QColor(FORM_TEXT_LINE)),
                 rows);
    }

    void cards_show_their_shape() {
        // Without a measured shape a kind is one photo across and kind rows down.
        QCOMPARE(form_shape({}, 3), std::make_pair(1, 3));
        QCOMPARE(form_shape(SHAPES, 8), std::make_pair(4, 2));
        // Current kind 8 is the fifth entry of KINDS, so card 4 is marked chosen and keyboard
        // movement starts from it.
        FormPopup popup(KINDS, SHAPES, 8);
        QCOMPARE(int(popup.cards().size()), 5);
        QCOMPARE(popup.cards()[1]->toolTip(),
                 QStringLiteral("1ページに 3 枚並べます(横 1 枚 × 3 段)"));
        QCOMPARE(popup.cards()[4]->toolTip(),
                 QStringLiteral("1ページに 8 枚並べます(横 4 枚 × 2 段)"));
        QCOMPARE(popup.cards()[4]->size(), QSize(CARD_W, CARD_H));
        QVERIFY(popup.cards()[4]->chosen());
        QVERIFY(!popup.cards()[1]->chosen());
        QCOMPARE(popup.key_index(), 4);
        QCOMPARE(popup.cards()[0]->cursor().shape(), Qt::PointingHandCursor);
    }

    void card_highlight_is_green() {
        FormCard card(4, 2, 2, false);
        // Hovering draws the edge near SELECT_BORDER, within 30 in green and red, and taking the
        // hover away changes that edge pixel.
        card.set_hover(true);
        const QImage shot = card.grab().toImage();
        const QColor border(SELECT_BORDER);
        const QColor at_edge = shot.pixelColor(1, CARD_H / 2);
        QVERIFY(std::abs(at_edge.green() - border.green()) < 30);
        QVERIFY(std::abs(at_edge.red() - border.red()) < 30);
        card.set_hover(false);
        const QImage plain = card.grab().toImage();
        QVERIFY(plain.pixelColor(1, CARD_H / 2) != at_edge);
    }

    void popup_keys() {
        QWidget anchor;
        anchor.resize(100, 30);
        anchor.show();
        // Created without a parent; it deletes itself on close, which the QPointer checks at the
        // end.
        auto* popup = new FormPopup(KINDS, SHAPES, 3);
        QPointer<FormPopup> alive(popup);
        QSignalSpy picked(popup, &FormPopup::picked);
        popup->show_under(&anchor);
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        const auto hovered = [&] {
            QList<int> on;
            for (int i = 0; i < int(popup->cards().size()); ++i) {
                if (popup->cards()[i]->hover()) {
                    on << i;
                }
            }
            return on;
        };
        // Opened with kind 3, the popup highlights that kind's card, index 1.
        QCOMPARE(hovered(), QList<int>{1});
        QTest::keyClick(popup, Qt::Key_Left);
        QTest::keyClick(popup, Qt::Key_Up);
        QCOMPARE(popup->key_index(), 0);  // not below the first card
        QCOMPARE(hovered(), QList<int>{0});
        // Seven alternating Down and Right presses try to go past the last card; the index stops
        // at 4.
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(popup, i % 2 ? Qt::Key_Right : Qt::Key_Down);
        }
        QCOMPARE(popup->key_index(), 4);  // not beyond the last card
        QCOMPARE(hovered(), QList<int>{4});
        // Left goes back to card 3 and Space picks it; the signal carries the kind, 6, not the
        // card's index.
        QTest::keyClick(popup, Qt::Key_Left);
        QTest::keyClick(popup, Qt::Key_Space);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.at(0).at(0).toInt(), 6);
        flush_deletes();
        QVERIFY(alive.isNull());  // closing deletes it
    }

    void click_picks() {
        auto* popup = new FormPopup(KINDS, SHAPES, 2);
        QSignalSpy picked(popup, &FormPopup::picked);
        popup->show();
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        // The press starts on card 1 but the release lands past its right edge, so nothing is
        // picked; a full click on card 2 then picks kind 4.
        QTest::mousePress(popup->cards()[1], Qt::LeftButton);
        QTest::mouseRelease(popup->cards()[1], Qt::LeftButton, {}, QPoint(CARD_W + 20, 10));
        QCOMPARE(picked.count(), 0);  // slid off the card
        QTest::mouseClick(popup->cards()[2], Qt::LeftButton);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.at(0).at(0).toInt(), 4);
        flush_deletes();
    }

    void combo_opens_popup_and_takes_the_pick() {
        // Kind 3 is the second entry of KINDS, so the combo sits at index 1 and its popup opens
        // with card 1 chosen.
        KindCell cell(KINDS, SHAPES, 3);
        cell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cell));
        QCOMPARE(cell.currentData().toInt(), 3);
        QCOMPARE(cell.combo->itemText(0), QStringLiteral("2枚帳票"));
        QCOMPARE(cell.combo->count(), 5);
        QCOMPARE(cell.layout()->contentsMargins(), QMargins(4, 3, 4, 3));
        QSignalSpy changed(cell.combo, &QComboBox::currentIndexChanged);

        // showPopup opens a FormPopup in place of the usual list, and form_popup reaches it while
        // it lives.
        cell.combo->showPopup();
        QPointer<FormPopup> popup = cell.combo->form_popup();
        QVERIFY(popup);
        QCOMPARE(popup->key_index(), 1);
        QVERIFY(popup->cards()[1]->chosen());
        // Escape leaves the form as it was.
        QTest::keyClick(popup, Qt::Key_Escape);
        flush_deletes();
        QVERIFY(popup.isNull());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(cell.currentData().toInt(), 3);

        // Opened by its key, as a user would; → twice and Enter picks 6.
        cell.combo->setFocus();
        // F4 is the standard key that opens a combo box; from card 1, Right twice reaches card 3,
        // kind 6, and Return picks it with exactly one index change.
        QTest::keyClick(cell.combo, Qt::Key_F4);
        popup = cell.combo->form_popup();
        QVERIFY(popup);
        QTest::keyClick(popup, Qt::Key_Right);
        QTest::keyClick(popup, Qt::Key_Right);
        QTest::keyClick(popup, Qt::Key_Return);
        flush_deletes();
        QVERIFY(popup.isNull());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(cell.currentData().toInt(), 6);
        // Combo items follow KINDS, so kind 8 sits at index 4.
        QCOMPARE(cell.findData(8), 4);
        cell.setCurrentIndex(4);
        QCOMPARE(cell.currentData().toInt(), 8);
    }

    void combo_for_a_kind_not_offered_takes_the_first() {
        // Kind 5 is not among KINDS, so the combo falls back to its first item, kind 2.
        KindCombo combo(KINDS, SHAPES, 5);
        QCOMPARE(combo.currentData().toInt(), 2);
        QVERIFY(combo.toolTip().startsWith(QStringLiteral("1ページに何枚並べるかを選びます。\n")));
        QVERIFY(combo.styleSheet().contains(QStringLiteral("border:1px solid #228c5a;")));
    }

    // Near the bottom the popup opens above the combo box; near the right edge it moves left.
    void popup_stays_on_screen() {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        KindCombo combo(KINDS, SHAPES, 3);
        combo.setWindowFlags(Qt::FramelessWindowHint);
        combo.resize(120, 28);
        // Placed 130 pixels from the right edge and 40 from the bottom, the popup has room neither
        // below the combo nor fully to its right.
        combo.move(screen.right() - 130, screen.bottom() - 40);
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        combo.showPopup();
        QPointer<FormPopup> popup = combo.form_popup();
        QVERIFY(popup);
        // The test platform draws a 2-pixel window frame of its own around the popup.
        const int frame = 2;
        const QRect placed = popup->geometry();
        const int combo_top = combo.mapToGlobal(QPoint(0, 0)).y();
        // The popup's bottom edge meets the combo's top, and its right edge stays 4 pixels inside
        // the screen, each within the frame allowance.
        QVERIFY(std::abs(placed.bottom() + 1 - combo_top) <= frame);  // above the combo box
        QVERIFY(std::abs(placed.right() - (screen.right() - 4)) <= frame + 1);
        popup->close();
        flush_deletes();
    }
};

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(TestFormPicker)
#include "tst_form_picker.moc"
