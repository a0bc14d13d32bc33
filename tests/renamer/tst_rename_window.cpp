// The rename window at the size a user sees it: the open shortcut from every widget of the
// tab, the cursor keys that jump, long names and paths, and the status line's parts.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

#include "renamer/elided_label.h"
#include "window_fixture.h"

using namespace rename_test;
using namespace test_support;
using json = nlohmann::ordered_json;

namespace {

// A 78-character photo name, as a camera with long site names writes them.
const QString LONG_STEM = QStringLiteral(
    "2024年度_第三工区_橋梁下部工_P12橋脚_配筋検査_主筋径D32_ピッチ150_かぶり厚さ測定_"
    "北側より撮影_南西側の足場上から_甲_0001");

// Whether the widget is shown whole inside the window.
bool fully_visible(const QWidget* widget, const QWidget* window) {
    if (!widget->isVisible()) {
        return false;
    }
    const QRect rect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->rect().contains(rect) &&
           widget->visibleRegion().boundingRect().size() == widget->size();
}

}  // namespace

class TestRenameWindow : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void ctrl_o_opens_the_chooser_wherever_the_focus_is() {
        WindowFixture f;
        f.photo("a.jpg");
        QVERIFY(f.open());
        const QList<QWidget*> places{f.list(), f.rename_edit(), f.commit_btn(), f.sort_combo()};
        for (QWidget* place : places) {
            // The closed chooser may have left another window active.
            f.window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
            place->setFocus();
            QTRY_VERIFY2(place->hasFocus(), place->metaObject()->className());
            ModalAnswer chooser(reject_dialog());
            QTest::keyClick(place, Qt::Key_O, Qt::ControlModifier);
            QTRY_VERIFY2(chooser.answered(), place->metaObject()->className());
            QCOMPARE(chooser.title(), QStringLiteral("画像フォルダを選択"));
        }
    }

    void jumping_keys_never_land_on_a_hidden_photo() {
        WindowFixture f;
        json pending = json::array();
        for (int i = 1; i <= 60; ++i) {
            const QString name = QStringLiteral("%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            f.photo(name);
            // The first two, the last two and every third photo are marked for deletion.
            if (i <= 2 || i >= 59 || i % 3 == 0) {
                pending.push_back({{"path", f.path(name).toStdString()}, {"delete", true}});
            }
        }
        QVERIFY(
            f.window->from_state(json{{"root_dir", f.root().toStdString()}, {"pending", pending}}));
        f.settle();
        f.window->resize(1100, 300);
        f.list()->setFocus();
        QTest::keyClick(f.list(), Qt::Key_End);
        QCOMPARE(f.current_name(), QStringLiteral("58.jpg"));
        QTest::keyClick(f.list(), Qt::Key_Home);
        QCOMPARE(f.current_name(), QStringLiteral("04.jpg"));
        QStringList seen;
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(f.list(), i < 4 ? Qt::Key_PageDown : Qt::Key_PageUp);
            seen.append(f.current_name());
            QVERIFY2(!f.list()->isRowHidden(f.list()->current_row()), qPrintable(seen.join(u' ')));
        }
        QVERIFY(seen.first() != QStringLiteral("04.jpg"));  // a page is more than a row

        // Even put there by hand, the cursor on a hidden photo gives it no name.
        f.list()->set_cursor_row(f.row_of("03.jpg"));
        f.rename_edit()->setText(QStringLiteral("新しい名前"));
        QTest::keyClick(f.rename_edit(), Qt::Key_Return);
        QCOMPARE(f.proposed_stem(QStringLiteral("03.jpg")), QStringLiteral("03"));
    }

    void long_names_and_paths_never_widen_the_window() {
        WindowFixture f;
        const QString deep =
            QStringLiteral("工事写真_2024年度_第三工区/橋梁下部工_P12橋脚/配筋検査_北側");
        f.photo(deep + u'/' + LONG_STEM + QStringLiteral(".JPG"));
        QVERIFY(f.open(deep));
        f.window->resize(1100, 720);
        QCOMPARE(f.window->width(), 1100);
        QCOMPARE(LONG_STEM.size() + 4, 78);
        f.list()->set_cursor_row(f.row_of(LONG_STEM + QStringLiteral(".JPG")));
        f.rename_edit()->setText(LONG_STEM + QStringLiteral("_改"));
        QTest::keyClick(f.rename_edit(), Qt::Key_Return);
        QTRY_VERIFY(!f.info_label()->full_text().contains(QStringLiteral("読み取り中")));
        QTest::qWait(50);  // the layout settles
        QVERIFY(f.window->minimumSizeHint().width() <= 1100);
        QCOMPARE(f.window->width(), 1100);
        // The whole texts are in the tool tips.
        QVERIFY(f.info_label()->toolTip().contains(LONG_STEM + QStringLiteral("_改.JPG")));
        QVERIFY(f.info_label()->text().contains(QStringLiteral("…")));
        QVERIFY(fully_visible(f.commit_btn(), f.window.get()));
        QVERIFY(fully_visible(f.sort_combo(), f.window.get()));
        QVERIFY(fully_visible(f.pending_label(), f.window.get()));
        QCOMPARE(f.pending_label()->text(), QStringLiteral("未書き込み 1 件"));
        // The status line's path may be cut; the pending count has its own place.
        QVERIFY(f.status().contains(f.path(deep)));
    }

    void a_vanished_folder_is_named_after_the_relisting() {
        WindowFixture f;
        f.photo("a.jpg");
        f.folder("x");
        QVERIFY(f.open());
        f.list()->set_cursor_row(f.row_of("x"));
        QDir(f.path("x")).removeRecursively();
        f.list()->setFocus();
        QTest::keyClick(f.list(), Qt::Key_D);
        f.settle();
        QCOMPARE(f.rows(), (QStringList{"a.jpg"}));
        QVERIFY2(f.status().startsWith(QStringLiteral("「x」が見つかりません   ")),
                 qPrintable(f.status()));
    }
};

QTEST_MAIN(TestRenameWindow)
#include "tst_rename_window.moc"
