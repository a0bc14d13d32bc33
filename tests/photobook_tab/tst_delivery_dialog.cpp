/*
 * Tests of the delivery dialog, each run on its own TabFixture with photo folders made on disk.
 * They cover the tab's delivery button following the rows, and the dialog's checks naming each
 * problem by folder and photo. They also cover values typed into its class and photo tables
 * producing the PHOTO tree and going into the project section and back, a prompt before an
 * existing delivery is replaced, defaults for sections saved without delivery data, a commit's
 * moves carrying classes and edits, and flags set in the grid showing as ticks. Every dialog is
 * waited on with wait_run after construction, check() and create() before its tables or summary
 * are read.
 */
#include <QComboBox>
#include <QDirIterator>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableWidget>

#include "photobook_tab/delivery_dialog.h"
#include "tab_fixture.h"

using namespace photobook_tab;

namespace {

// Lists every entry under folder, hidden ones too, as a path relative to it, then sorts them, so a
// whole delivery's layout compares as one list whatever order the iterator walks in; directories
// are entries of their own, e.g. "PHOTO" and "PHOTO/PIC".
QStringList tree(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out << QDir(folder).relativeFilePath(it.next());
    }
    out.sort();
    return out;
}

// Waits up to 30 s for the dialog's background run to end, handling events meanwhile; false on
// timeout, which each caller turns into a failure through QVERIFY.
bool wait_run(DeliveryDialog& dialog) {
    return QTest::qWaitFor([&dialog] { return !dialog.running(); }, 30000);
}

}  // namespace

class TestDeliveryDialog : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void the_button_follows_the_rows();
    void edits_in_the_dialog_make_the_delivery_and_stay_in_the_project();
    void an_existing_delivery_is_replaced_only_when_the_user_says_so();
    void old_projects_open_with_default_classes();
    void classes_and_edits_follow_a_commits_moves();
    void flags_set_in_the_grid_are_the_dialogs();
};

void TestDeliveryDialog::the_button_follows_the_rows() {
    TabFixture f;
    f.make_tab();
    auto* button = f.part<QPushButton>("delivery_btn");
    // No rows yet, so the button starts disabled.
    QVERIFY(!button->isEnabled());
    f.folder(QStringLiteral("施工状況写真"), {QStringLiteral("a.jpg")});
    f.load(f.root, false);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("電子納品データを作成…"));
}

void TestDeliveryDialog::edits_in_the_dialog_make_the_delivery_and_stay_in_the_project() {
    TabFixture f;
    f.make_tab();
    const QString works = f.folder(QStringLiteral("施工状況写真"),
                                   {QStringLiteral("掘削.jpg"), QStringLiteral("埋戻し.jpg")});
    const QString safety = f.folder(QStringLiteral("安全対策"), {QStringLiteral("朝礼.jpg")});
    f.load(f.root, false);

    DeliveryDialog dialog(f.tab->session());
    QVERIFY(wait_run(dialog));
    auto* problems = dialog.findChild<QPlainTextEdit*>(QStringLiteral("delivery_problems"));
    auto* summary = dialog.findChild<QLabel*>(QStringLiteral("delivery_summary"));
    // No capture dates and one folder without a class: named, with folder and photo.
    QVERIFY2(problems->toPlainText().contains(
                 QStringLiteral("フォルダ「安全対策」 写真「朝礼.jpg」 写真区分:")),
             qPrintable(problems->toPlainText()));
    QVERIFY(problems->toPlainText().contains(QStringLiteral(
        "フォルダ「施工状況写真」 写真「埋戻し.jpg」 撮影年月日: 撮影日がわかりません")));
    // Four problems: the one missing class plus a missing capture date for each of the three
    // photos.
    QVERIFY(summary->text().startsWith(QStringLiteral("直すところが 4 件あります")));

    auto* classes = dialog.findChild<QTableWidget*>(QStringLiteral("delivery_classes"));
    // One class row per folder.
    QCOMPARE(classes->rowCount(), 2);
    // Rows in book order: 安全対策, then 施工状況写真.
    qobject_cast<QComboBox*>(classes->cellWidget(0, 2))
        ->setCurrentText(QStringLiteral("安全管理写真"));
    // Column 3 of the class table is the work type; row 1 is 施工状況写真, read back later as
    // row_classes(works).work_type.
    classes->item(1, 3)->setText(QStringLiteral("道路土工"));
    auto* photos = dialog.findChild<QTableWidget*>(QStringLiteral("delivery_photos"));
    // One photo row per photo, in book order.
    QCOMPARE(photos->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        // Column 5 is the date; row r gets day r + 1, so 埋戻し in row 1 gets day 2, as the restore
        // below expects.
        photos->item(r, 5)->setText(QStringLiteral("2026/7/%1").arg(r + 1));
    }
    // 朝礼, 埋戻し, 掘削.
    photos->item(1, 3)->setText(QStringLiteral("床掘り"));
    photos->item(0, 6)->setCheckState(Qt::Checked);
    // check() runs the validation again with the typed values; the summary must now report no
    // problems.
    dialog.check();
    QVERIFY(wait_run(dialog));
    QVERIFY2(summary->text().startsWith(QStringLiteral("問題ありません: 写真 3 枚")),
             qPrintable(summary->text() + problems->toPlainText()));

    const QString target = QDir(f.dir.path()).filePath(QStringLiteral("納品"));
    dialog.findChild<QLineEdit*>(QStringLiteral("delivery_target"))->setText(target);
    // Made before create() so the closing message box is answered with 閉じる, its text and buttons
    // kept for the checks below.
    test_support::ModalAnswer done(test_support::click_button(QStringLiteral("閉じる")), 30000);
    dialog.create();
    QVERIFY(wait_run(dialog));
    QVERIFY(QTest::qWaitFor([&done] { return done.answered(); }, 30000));
    QVERIFY2(done.text().startsWith(QStringLiteral("電子納品データを作成しました。")),
             qPrintable(done.text()));
    QVERIFY(done.buttons().contains(QStringLiteral("フォルダを開く")));
    // The PHOTO folder holds the XML, its DTD and PIC with one renumbered P000000n.JPG per photo,
    // three in all.
    QCOMPARE(tree(target), (QStringList{"PHOTO", "PHOTO/PHOTO.XML", "PHOTO/PHOTO05.DTD",
                                        "PHOTO/PIC", "PHOTO/PIC/P0000001.JPG",
                                        "PHOTO/PIC/P0000002.JPG", "PHOTO/PIC/P0000003.JPG"}));

    // Everything typed is in the project section, and comes back from it.
    const nlohmann::ordered_json section = f.tab->to_state();
    QVERIFY(section.contains("delivery"));
    // A second, fresh tab restores the section, so matching inputs show everything typed survives
    // the round trip.
    TabFixture g;
    g.make_tab();
    QVERIFY(g.restore(section));
    const delivery::DeliveryInputs& inputs = g.tab->session().delivery_inputs();
    QCOMPARE(inputs, f.tab->session().delivery_inputs());
    // Compared with forward slashes, so the separator style cannot fail the match.
    QCOMPARE(QDir::fromNativeSeparators(inputs.target_dir), QDir::fromNativeSeparators(target));
    QCOMPARE(g.tab->session().row_classes(safety).photo_class, QStringLiteral("安全管理写真"));
    QCOMPARE(g.tab->session().row_classes(works).work_type, QStringLiteral("道路土工"));
    const delivery::PhotoEdits first =
        inputs.photos.value(TabFixture::photo(works, QStringLiteral("埋戻し.jpg")));
    QCOMPARE(first.title, std::optional<QString>(QStringLiteral("床掘り")));
    QCOMPARE(first.date, std::optional<QString>(QStringLiteral("2026/7/2")));
    QCOMPARE(
        inputs.photos.value(TabFixture::photo(safety, QStringLiteral("朝礼.jpg"))).representative,
        std::optional<bool>(true));
}

void TestDeliveryDialog::an_existing_delivery_is_replaced_only_when_the_user_says_so() {
    TabFixture f;
    f.make_tab();
    f.folder(QStringLiteral("施工状況写真"), {QStringLiteral("a.jpg")});
    f.load(f.root, false);
    const QString target = QDir(f.dir.path()).filePath(QStringLiteral("納品"));
    const QString kept = QDir(target).filePath(QStringLiteral("PHOTO/PHOTO.XML"));
    QDir().mkpath(QFileInfo(kept).path());
    test_support::write_bytes(kept, "earlier");

    DeliveryDialog dialog(f.tab->session());
    QVERIFY(wait_run(dialog));
    dialog.findChild<QTableWidget*>(QStringLiteral("delivery_photos"))
        ->item(0, 5)
        ->setText(QStringLiteral("2026-07-24"));
    dialog.findChild<QLineEdit*>(QStringLiteral("delivery_target"))->setText(target);
    {
        // Answers the replace question with No; the block keeps this answer to this one create()
        // call.
        test_support::ModalAnswer no(test_support::click_button(QStringLiteral("No")));
        dialog.create();
        QVERIFY(no.answered());
        QVERIFY(no.text().contains(QStringLiteral("置き換えますか")));
    }
    // After No, no run starts and the earlier PHOTO.XML still holds its bytes.
    QVERIFY(!dialog.running());
    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("earlier"));
}

void TestDeliveryDialog::old_projects_open_with_default_classes() {
    TabFixture f;
    f.make_tab();
    const QString works = f.folder(QStringLiteral("02_品質管理写真"), {QStringLiteral("a.jpg")});
    f.load(f.root, false);
    nlohmann::ordered_json section = f.tab->to_state();
    QVERIFY(!section.contains("delivery"));  // nothing set: the section is as before
    TabFixture g;
    g.make_tab();
    QVERIFY(g.restore(section));
    QCOMPARE(g.tab->session().delivery_inputs(), delivery::DeliveryInputs{});
    // The class comes from the folder's name with its number prefix dropped: 02_品質管理写真 gives
    // 品質管理写真.
    QCOMPARE(g.tab->session().row_classes(works).photo_class, QStringLiteral("品質管理写真"));
    QCOMPARE(g.tab->session().delivery_rows().size(), std::size_t(1));
}

void TestDeliveryDialog::classes_and_edits_follow_a_commits_moves() {
    TabFixture f;
    f.make_tab();
    const QString folder = f.folder(QStringLiteral("A"), {QStringLiteral("a.jpg")});
    f.load(f.root, false);
    PhotobookSession& session = f.tab->session();
    delivery::RowClasses classes;
    classes.photo_class = QStringLiteral("事故写真");
    session.set_row_classes(folder, classes);
    delivery::PhotoEdits edits;
    edits.spot = QStringLiteral("橋の下");
    session.set_photo_edits(TabFixture::photo(folder, QStringLiteral("a.jpg")), edits);
    const QString moved = QDir::toNativeSeparators(QDir(f.root).filePath(QStringLiteral("B")));
    // Classes are keyed by folder and edits by photo path; after the move both are found under B.
    session.apply_moves({{folder, moved}});
    QCOMPARE(session.row_classes(moved), classes);
    QCOMPARE(
        session.delivery_inputs().photos.value(TabFixture::photo(moved, QStringLiteral("a.jpg"))),
        edits);
    // One entry only: the edits moved to the new path rather than being copied beside the old one.
    QCOMPARE(session.delivery_inputs().photos.size(), 1);
}

// D and H in the grid set 代表写真 and 提出頻度写真 of the selected photos; the dialog shows
// them ticked, and unticking there clears them in the grid.
void TestDeliveryDialog::flags_set_in_the_grid_are_the_dialogs() {
    TabFixture f;
    f.make_tab();
    const QString works = f.folder(QStringLiteral("施工状況写真"),
                                   {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    f.load(f.root, false);
    QCOMPARE(f.grid()->count(), 2);
    const QString a = TabFixture::photo(works, QStringLiteral("a.jpg"));
    const QString b = TabFixture::photo(works, QStringLiteral("b.jpg"));
    PhotobookSession& session = f.tab->session();

    f.grid()->setFocus();
    f.select({0});
    // D on a alone, then H on a and b: a gets both flags, b only 提出頻度写真.
    QTest::keyClick(f.grid(), Qt::Key_D);
    f.select({0, 1});
    QTest::keyClick(f.grid(), Qt::Key_H);
    QVERIFY(session.delivery_flag(a, DeliveryFlag::representative));
    QVERIFY(!session.delivery_flag(b, DeliveryFlag::representative));
    QVERIFY(session.delivery_flag(a, DeliveryFlag::frequency));
    QVERIFY(session.delivery_flag(b, DeliveryFlag::frequency));

    DeliveryDialog dialog(session);
    QVERIFY(wait_run(dialog));
    auto* photos = dialog.findChild<QTableWidget*>(QStringLiteral("delivery_photos"));
    QCOMPARE(photos->rowCount(), 2);
    const auto state = [photos](int row, int column) {
        return photos->item(row, column)->checkState();
    };
    // Column 6 is 代表写真, column 7 提出頻度写真.
    QCOMPARE(state(0, 6), Qt::Checked);
    QCOMPARE(state(1, 6), Qt::Unchecked);
    QCOMPARE(state(0, 7), Qt::Checked);
    QCOMPARE(state(1, 7), Qt::Checked);
    // Unticking in the dialog reaches the session at once, with no check() or create(); a keeps
    // its flag.
    photos->item(1, 7)->setCheckState(Qt::Unchecked);
    QVERIFY(!session.delivery_flag(b, DeliveryFlag::frequency));
    QVERIFY(session.delivery_flag(a, DeliveryFlag::frequency));
}

QTEST_MAIN(TestDeliveryDialog)
#include "tst_delivery_dialog.moc"
