/*
 * Tests of the photobook tab's folder table and the state behind it, each on a fresh TabFixture
 * with a temporary parent folder whose name, 現場A unless given, becomes the title. Loading a parent
 * makes one row per photo folder with the default form and texts. A reload or a commit's moves
 * keep each row's settings and each photo's order, exclusion and caption, while choosing a parent
 * again resets them. Further tests drive the table as a user does, with Ctrl+arrows, drops,
 * clicks, F2, F4, F5 and the bulk buttons. Others check that a request made mid-load takes over,
 * that clearing empties every widget, that only regular files count as photos and that the columns
 * fit at 1280 px.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include <algorithm>
#include <set>

#include "photobook_tab/thumb_loader.h"
#include "tab_fixture.h"

using namespace photobook_tab;

class TestFolderRows : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void loading_a_parent_folder_makes_default_rows();
    void a_parent_folder_without_sub_folders_or_photos();
    void reload_keeps_rows_photos_and_title();
    void a_commit_s_moves_keep_each_photo_and_row();
    void choosing_a_parent_folder_resets_everything();
    void output_name_rules();
    void ctrl_arrows_move_the_current_row();
    void dropped_rows_data();
    void dropped_rows();
    void drop_position_follows_the_pointer();
    void cells_take_clicks_keys_and_typing();
    void bulk_changes_apply_to_the_selection_or_all_rows();
    void a_newer_request_takes_over_a_running_load();
    void clearing_empties_the_tab();
    void only_regular_files_are_photos();
    void folder_names_are_readable_at_1280_px();
    void keys_reach_the_form_picker_and_the_reload();
};

void TestFolderRows::loading_a_parent_folder_makes_default_rows() {
    TabFixture f;
    const QString a = f.folder("01_全景", {"P1.jpg", "P2.jpg", "P3.jpg"});
    const QString b = f.folder("02_橋台", {"Q1.jpg", "Q2.jpg"});
    // 削除 has a photo yet never becomes a row, as row_names below shows.
    f.folder("削除", {"X1.jpg"});
    // Set before make_tab so new rows take form 2, seen in row(1).kind.
    f.settings->set_default_kind(2);
    f.make_tab();
    f.load(f.root, false);

    QCOMPARE(f.tab->root(), f.root);
    QCOMPARE(f.path_label()->text(), f.root);
    QCOMPARE(f.settings->last_root(), f.root);
    QCOMPARE(f.row_names(), (QStringList{"01_全景", "02_橋台"}));
    QCOMPARE(f.major_edit()->text(), QStringLiteral("現場A"));
    // The output name is the title followed by _写真帳.
    QCOMPARE(f.outname_edit()->text(), QStringLiteral("現場A_写真帳"));
    QCOMPARE(int(f.tab->session().rows().size()), 2);
    QCOMPARE(f.row(1), (RowState{b, 2, "02_橋台", true, true, true, false, true}));
    // The count reads included / total; an excluded photo lowers the first number, as 4 / 5 after
    // the reload test shows.
    QCOMPARE(f.cell(0, COL_COUNT).toString(), QStringLiteral("3 / 3"));
    QCOMPARE(f.cell(0, COL_FOLDER, Qt::ToolTipRole).toString(), a);
    QCOMPARE(f.current_row(), 0);
    QCOMPARE(f.tab->current_folder(), a);
    QCOMPARE(f.grid_names(), (QStringList{"P1.jpg", "P2.jpg", "P3.jpg"}));
    // Two sheets for two rows, five photos as 3 + 2.
    QCOMPARE(f.status()->text(),
             QStringLiteral("シート 2 枚 / 写真 5 枚を貼り付けます   ［リンク貼り付け］"));
    QVERIFY(f.build_btn()->isEnabled());
    // The progress row stays while the thumbnails load, and goes when they are in.
    QTRY_VERIFY(f.progress_row()->isHidden());
    QCOMPARE(f.tab->live_loaders(), 0);

    // Choosing another row shows its photos.
    f.set_current(1, COL_MINOR);
    QCOMPARE(f.tab->current_folder(), b);
    QCOMPARE(f.grid_names(), (QStringList{"Q1.jpg", "Q2.jpg"}));
}

void TestFolderRows::a_parent_folder_without_sub_folders_or_photos() {
    TabFixture f;
    f.make_tab();
    // While the folder is being read, the photo pane says so rather than that it has none.
    f.tab->load_root(f.root, false);
    QVERIFY(f.tab->loading());
    QCOMPARE(f.grid_label()->text(), QStringLiteral("フォルダを読み込んでいます..."));
    QVERIFY(f.wait_loaded());
    QCOMPARE(f.row_count(), 0);
    QCOMPARE(f.grid()->count(), 0);
    QCOMPARE(f.grid_label()->text(), QStringLiteral("写真の入ったフォルダが見つかりませんでした"));
    QCOMPARE(f.status()->text(),
             QStringLiteral("シート 0 枚 / 写真 0 枚を貼り付けます   ［リンク貼り付け］"));
    QVERIFY(!f.build_btn()->isEnabled());

    // Photos of its own: the parent folder itself becomes the one row.
    test_support::write_marked_photo(TabFixture::photo(f.root, "A.jpg"), 16, 12);
    // A photo written straight into the parent; the reload finds it and makes the parent the only
    // row.
    f.load(f.root, true);
    QCOMPARE(f.row_count(), 1);
    QCOMPARE(f.row(0).folder, f.root);

    // A folder that does not exist changes nothing.
    f.load(f.root + "/nowhere", false);
    QCOMPARE(f.tab->root(), f.root);
}

void TestFolderRows::reload_keeps_rows_photos_and_title() {
    TabFixture f;
    const QString a = f.folder("01_全景", {"P1.jpg", "P2.jpg", "P3.jpg", "P4.jpg"});
    const QString b = f.folder("02_橋台", {"Q1.jpg"});
    f.make_tab();
    f.load(f.root, false);

    // Rows: another kind, subtitle, checks and order.
    f.set_kind(0, 2);
    f.set_text(0, COL_MINOR, "変えた");
    f.tick(0, COL_DATE, true);
    f.set_current(1, COL_FOLDER);
    f.row_up_btn()->click();
    QCOMPARE(f.row_names(), (QStringList{"02_橋台", "01_全景"}));
    // Photos of 01: P3 first, P2 excluded, P4 with a caption, P1 renamed on disk.
    f.tab->show_folder(a);
    // The current photo is P3 at index 2; moving it up by two puts it first.
    f.grid()->set_current_row(2);
    f.grid()->move_selected(-2);
    QCOMPARE(f.store_names(a), (QStringList{"P3.jpg", "P1.jpg", "P2.jpg", "P4.jpg"}));
    f.set_check(f.grid_item("P2.jpg"), Qt::Unchecked);
    f.set_caption(f.grid_item("P4.jpg"), QStringLiteral("四"));
    f.set_caption(f.grid_item("P1.jpg"), QStringLiteral("一"));
    // Windows refuses to rename a photo while a background read still has it open.
    QVERIFY(QTest::qWaitFor([&] {
        return QFile::rename(TabFixture::photo(a, "P1.jpg"), TabFixture::photo(a, "P0.jpg"));
    }));
    test_support::write_marked_photo(TabFixture::photo(a, "P5.jpg"), 16, 12);
    // Title typed by the user, output name typed too.
    f.major_edit()->setText("工事");
    // Typed keys mark the title as the user's, so the reload keeps 工事X instead of the folder's
    // name.
    QTest::keyClicks(f.major_edit(), "X");
    f.outname_edit()->clear();
    QTest::keyClicks(f.outname_edit(), "seika");

    f.reload_btn()->click();
    QVERIFY(f.wait_loaded());

    // Rows keep their order and settings; a file renamed outside the program is new to it.
    QCOMPARE(f.row_names(), (QStringList{"02_橋台", "01_全景"}));
    QCOMPARE(f.row(1), (RowState{a, 2, "変えた", true, true, true, true, true}));
    // Order and the exclusion (the leading -) survive; P0 counts as new and is appended after the
    // known photos, ahead of P5, so P1's caption 一 is gone and entries[3], P0, has none.
    QCOMPARE(f.store_names(a), (QStringList{"P3.jpg", "-P2.jpg", "P4.jpg", "P0.jpg", "P5.jpg"}));
    const PhotoList entries = f.tab->photos().list(a);
    QCOMPARE(entries[2].caption, std::optional<QString>("四"));
    QCOMPARE(entries[3].caption, std::nullopt);
    QCOMPARE(f.major_edit()->text(), QStringLiteral("工事X"));
    QCOMPARE(f.outname_edit()->text(), QStringLiteral("seika"));
    QCOMPARE(f.cell(1, COL_COUNT).toString(), QStringLiteral("4 / 5"));
    QCOMPARE(f.store_names(b), (QStringList{"Q1.jpg"}));
}

// What a commit in the rename tab reports: the tab follows every rename and move, so no
// photo the user left out is pasted again and no row falls back to its defaults.
void TestFolderRows::a_commit_s_moves_keep_each_photo_and_row() {
    TabFixture f;
    const QString a = f.folder("01_全景", {"P1.jpg", "P2.jpg", "P3.jpg"});
    const QString b = f.folder("02_橋台", {"Q1.jpg"});
    f.make_tab();
    f.load(f.root, false);
    f.set_kind(1, 2);
    f.set_text(1, COL_MINOR, "橋台の床付け");
    f.tab->show_folder(a);
    f.set_check(f.grid_item("P2.jpg"), Qt::Unchecked);
    f.set_caption(f.grid_item("P2.jpg"), QStringLiteral("二"));
    f.set_caption(f.grid_item("P3.jpg"), QStringLiteral("三"));

    // The commit: P2 renamed to Z2 (it would sort last), P3 moved into 02, 02 renamed.
    const QString b2 = QDir::toNativeSeparators(QDir(f.root).filePath("02_橋台B"));
    // Windows refuses to rename a photo while a background read still has it open.
    QVERIFY(QTest::qWaitFor([&] {
        return QFile::rename(TabFixture::photo(a, "P2.jpg"), TabFixture::photo(a, "Z2.jpg"));
    }));
    QVERIFY(QFile::rename(TabFixture::photo(a, "P3.jpg"), TabFixture::photo(b, "P3.jpg")));
    QVERIFY(QDir().rename(b, b2));
    // The tab is told the same renames the disk got, photo moves and the folder rename, so its
    // saved state is keyed to the new paths before the reload reads them.
    f.tab->apply_moves({{TabFixture::photo(a, "P2.jpg"), TabFixture::photo(a, "Z2.jpg")},
                        {TabFixture::photo(a, "P3.jpg"), TabFixture::photo(b2, "P3.jpg")},
                        {b, b2}});
    f.load(f.root, true);

    QCOMPARE(f.row_names(), (QStringList{"01_全景", "02_橋台B"}));
    QCOMPARE(f.row(1), (RowState{b2, 2, "橋台の床付け", true, true, true, false, true}));
    // Z2 keeps P2's place and exclusion instead of sorting last, and its caption 二 stays.
    QCOMPARE(f.store_names(a), (QStringList{"P1.jpg", "-Z2.jpg"}));
    QCOMPARE(f.tab->photos().list(a)[1].caption, std::optional<QString>("二"));
    // The moved P3 is appended after Q1 in the renamed folder with its caption 三.
    QCOMPARE(f.store_names(b2), (QStringList{"Q1.jpg", "P3.jpg"}));
    QCOMPARE(f.tab->photos().list(b2)[1].caption, std::optional<QString>("三"));
    QCOMPARE(f.cell(0, COL_COUNT).toString(), QStringLiteral("1 / 2"));
}

void TestFolderRows::choosing_a_parent_folder_resets_everything() {
    TabFixture f;
    const QString a = f.folder("01", {"P1.jpg", "P2.jpg"});
    f.make_tab();
    f.load(f.root, false);
    f.set_check(f.grid_item("P1.jpg"), Qt::Unchecked);
    QTest::keyClicks(f.major_edit(), "X");
    QTest::keyClicks(f.outname_edit(), "Y");
    QCOMPARE(f.store_names(a), (QStringList{"-P1.jpg", "P2.jpg"}));

    // Loading with false is a fresh choice of parent: exclusions and typed texts give way to
    // defaults.
    f.load(f.root, false);
    QCOMPARE(f.store_names(a), (QStringList{"P1.jpg", "P2.jpg"}));
    QCOMPARE(f.major_edit()->text(), QStringLiteral("現場A"));
    QCOMPARE(f.outname_edit()->text(), QStringLiteral("現場A_写真帳"));

    // Through the folder dialog.
    const QString other = QDir(f.dir.path()).filePath("現場B");
    QDir().mkpath(other + "/01");
    test_support::write_marked_photo(other + "/01/Z.jpg", 16, 12);
    // The folder dialog is answered with other; its title is read once it has closed.
    test_support::ModalAnswer answer(test_support::choose_path(other));
    f.root_btn()->click();
    QVERIFY(answer.answered());
    QVERIFY(f.wait_loaded());
    QCOMPARE(answer.title(), QStringLiteral("写真フォルダの親フォルダを選択"));
    QCOMPARE(f.tab->root(), QDir::toNativeSeparators(other));
    QCOMPARE(f.row_names(), (QStringList{"01"}));
}

void TestFolderRows::output_name_rules() {
    TabFixture f("現場C");
    f.make_tab();
    // With nothing loaded yet the reset yields 写真帳_写真帳.
    f.outname_reset_btn()->click();
    QCOMPARE(f.outname_edit()->text(), QStringLiteral("写真帳_写真帳"));

    f.load(f.root, false);
    QCOMPARE(f.outname_edit()->text(), QStringLiteral("現場C_写真帳"));
    // Typed, then blanked: a reload puts the default back.
    f.outname_edit()->clear();
    // Only spaces counts as blank, so the reload puts the default back.
    QTest::keyClicks(f.outname_edit(), "  ");
    f.load(f.root, true);
    QCOMPARE(f.outname_edit()->text(), QStringLiteral("現場C_写真帳"));
    // Set by the program only: a reload replaces it.
    f.outname_edit()->setText("他");
    f.load(f.root, true);
    QCOMPARE(f.outname_edit()->text(), QStringLiteral("現場C_写真帳"));
    // A typed 2 makes the name the user's, and the reload keeps 現場C_写真帳2.
    QTest::keyClicks(f.outname_edit(), "2");
    f.load(f.root, true);
    QCOMPARE(f.outname_edit()->text(), QStringLiteral("現場C_写真帳2"));
    f.outname_reset_btn()->click();
    QCOMPARE(f.outname_edit()->text(), QStringLiteral("現場C_写真帳"));
    // The title: blank and untouched comes from the folder name again on a reload.
    f.major_edit()->clear();
    f.load(f.root, true);
    QCOMPARE(f.major_edit()->text(), QStringLiteral("現場C"));
}

void TestFolderRows::ctrl_arrows_move_the_current_row() {
    TabFixture f;
    f.folder("A", {"1.jpg"});
    f.folder("B", {"1.jpg"});
    f.folder("C", {"1.jpg"});
    f.make_tab();
    f.load(f.root, false);
    f.set_kind(0, 2);
    f.tick(0, COL_USE, false);
    const RowState moved = f.row(0);

    // Ctrl+Up on the first row changes nothing.
    QTest::keyClick(f.table(), Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(f.row_names(), (QStringList{"A", "B", "C"}));
    QTest::keyClick(f.table(), Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(f.row_names(), (QStringList{"B", "A", "C"}));
    QCOMPARE(f.current_row(), 1);
    // The whole row moved, form, use tick and subtitle included.
    QCOMPARE(f.row(1), moved);
    // Each picker went with its row.
    QCOMPARE(f.kind_cell(1)->currentData().toInt(), 2);
    QCOMPARE(f.kind_cell(0)->currentData().toInt(), f.row(0).kind);
    // The button moves the current row, A at 1, down to 2.
    f.row_down_btn()->click();
    QCOMPARE(f.row_names(), (QStringList{"B", "C", "A"}));
    // Ctrl+Down on the last row changes nothing.
    QTest::keyClick(f.table(), Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(f.row_names(), (QStringList{"B", "C", "A"}));
    f.row_up_btn()->click();
    QCOMPARE(f.row_names(), (QStringList{"B", "A", "C"}));
    QCOMPARE(f.tab->current_folder(), moved.folder);
}

// rows are the dropped rows' indices before the drop; target is the gap to drop into, 0 to 4 for
// four rows; current is where the first dropped row ends up. E.g. A and D dropped into gap 2,
// before C, give B A D C with A at 1; gap 1 or 2 for row 1 leaves B where it was.
void TestFolderRows::dropped_rows_data() {
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("target");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("current");
    QTest::newRow("first to the end") << QList<int>{0} << 4 << QStringList{"B", "C", "D", "A"} << 3;
    QTest::newRow("last to the top") << QList<int>{3} << 0 << QStringList{"D", "A", "B", "C"} << 0;
    QTest::newRow("two apart, into the middle")
        << QList<int>{0, 3} << 2 << QStringList{"B", "A", "D", "C"} << 1;
    QTest::newRow("onto its own place")
        << QList<int>{1} << 1 << QStringList{"A", "B", "C", "D"} << 1;
    QTest::newRow("just below itself")
        << QList<int>{1} << 2 << QStringList{"A", "B", "C", "D"} << 1;
    QTest::newRow("block onto itself")
        << QList<int>{1, 2} << 3 << QStringList{"A", "B", "C", "D"} << 1;
}

void TestFolderRows::dropped_rows() {
    QFETCH(QList<int>, rows);
    QFETCH(int, target);
    QFETCH(QStringList, order);
    QFETCH(int, current);
    TabFixture f;
    for (const char* name : {"A", "B", "C", "D"}) {
        f.folder(name, {"1.jpg"});
    }
    f.make_tab();
    f.load(f.root, false);
    f.set_text(1, COL_MINOR, "副B");
    Q_EMIT f.table()->rowsDropped(rows, target);
    QCOMPARE(f.row_names(), order);
    QCOMPARE(f.current_row(), current);
    // B's subtitle travels with B wherever it lands.
    QCOMPARE(f.row(int(order.indexOf("B"))).minor, QStringLiteral("副B"));
    // The dropped rows stay selected, in their new places.
    QStringList dropped;
    // Row i was named 'A' + i; the set sorts and drops repeats, and dropped rows keep their order,
    // so this matches the selection read in new positions, e.g. {0, 3} gives A and D, now at 1 and
    // 2.
    for (int row : std::set<int>(rows.begin(), rows.end())) {
        dropped << QString(QChar('A' + row));
    }
    QList<int> selected;
    for (const QModelIndex& index : f.table()->selectionModel()->selectedRows()) {
        selected << index.row();
    }
    std::sort(selected.begin(), selected.end());
    QStringList shown;
    for (int row : selected) {
        shown << f.cell(row, COL_FOLDER).toString();
    }
    QCOMPARE(shown, dropped);
}

void TestFolderRows::drop_position_follows_the_pointer() {
    TabFixture f;
    for (const char* name : {"A", "B", "C"}) {
        f.folder(name, {"1.jpg"});
    }
    f.make_tab();
    // Shown at a fixed size so visualRect gives real geometry.
    f.tab->resize(900, 600);
    f.tab->show();
    f.load(f.root, false);
    const QRect second = f.table()->visualRect(f.table()->model()->index(1, COL_FOLDER));
    // The top of row 1 drops before it, its bottom after it, and below the last row gives 3, the
    // row count.
    QCOMPARE(f.table()->drop_position(QPoint(second.center().x(), second.top() + 2)), 1);
    QCOMPARE(f.table()->drop_position(QPoint(second.center().x(), second.bottom() - 2)), 2);
    const int below = f.table()->visualRect(f.table()->model()->index(2, 0)).bottom() + 20;
    QCOMPARE(f.table()->drop_position(QPoint(second.center().x(), below)), 3);
}

// The check boxes, the subtitle and the form picker, used as the user uses them, change the
// session's rows.
void TestFolderRows::cells_take_clicks_keys_and_typing() {
    TabFixture f;
    f.folder("A", {"1.jpg"});
    f.folder("B", {"1.jpg"});
    f.make_tab();
    f.tab->show();
    f.tab->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.tab.get()));
    f.load(f.root, false);
    FolderTable* table = f.table();
    table->setFocus();

    // A click on the date's check box; Space on the make-sheet cell.
    const QModelIndex date = table->model()->index(0, COL_DATE);
    // The check box's rectangle comes from the style as for a checkable item, so the click lands
    // on the box itself.
    QStyleOptionViewItem option;
    option.initFrom(table->viewport());
    option.rect = table->visualRect(date);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(f.row(0).with_date, true);
    f.set_current(1, COL_USE);
    QTest::keyClick(table, Qt::Key_Space);
    // Space turns off the second row's use, so the status drops to one sheet and one photo.
    QCOMPARE(f.row(1).use, false);
    QCOMPARE(f.status()->text(),
             QStringLiteral("シート 1 枚 / 写真 1 枚を貼り付けます   ［リンク貼り付け］"));

    // F2 on the subtitle opens its editor; Enter keeps the text.
    f.set_current(0, COL_MINOR);
    QTest::keyClick(table, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(table->currentIndex()));
    QVERIFY(editor);
    editor->setText(QStringLiteral("床付け"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Polled until the committed text reaches the session's row.
    QTRY_COMPARE(f.row(0).minor, QStringLiteral("床付け"));
    QCOMPARE(f.cell(0, COL_MINOR).toString(), QStringLiteral("床付け"));

    // F4 opens the row's form picker; the keys pick the form beside the current one.
    QVERIFY(f.tab->kinds().size() >= 2);
    const std::vector<int>& kinds = f.tab->kinds();
    const int at = int(std::find(kinds.begin(), kinds.end(), f.row(0).kind) - kinds.begin());
    QVERIFY(at < int(kinds.size()));
    // The neighbouring form: the one to the left unless the current form is first, else the one to
    // the right, matching the arrow key sent below.
    const int wanted = at > 0 ? kinds[at - 1] : kinds[at + 1];
    f.set_current(0, COL_FOLDER);
    QTest::keyClick(table, Qt::Key_F4);
    QTRY_VERIFY(f.kind_cell(0)->combo->form_popup());
    FormPopup* popup = f.kind_cell(0)->combo->form_popup();
    QTest::keyClick(popup, at > 0 ? Qt::Key_Left : Qt::Key_Right);
    QTest::keyClick(popup, Qt::Key_Return);
    QCOMPARE(f.row(0).kind, wanted);
    QCOMPARE(f.kind_cell(0)->currentData().toInt(), wanted);
    // The other row keeps its own form.
    QCOMPARE(f.row(1).kind, f.settings->default_kind());
    // New settings make the pickers anew, each on its row's form.
    f.tab->on_settings_changed();
    QCOMPARE(f.kind_cell(0)->currentData().toInt(), wanted);
    QCOMPARE(f.kind_cell(1)->currentData().toInt(), f.settings->default_kind());
}

void TestFolderRows::bulk_changes_apply_to_the_selection_or_all_rows() {
    TabFixture f;
    for (const char* name : {"A", "B", "C"}) {
        f.folder(name, {"1.jpg"});
    }
    f.make_tab();
    f.load(f.root, false);
    QVERIFY(f.tab->kinds().size() >= 2);
    // With no rows selected the bulk form goes to all three rows.
    const int other = f.tab->kinds().front();
    f.table()->clearSelection();
    f.bulk_kind()->setCurrentIndex(f.bulk_kind()->findData(other));
    f.bulk_kind_btn()->click();
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(f.row(row).kind, other);
    }

    f.table()->clearSelection();
    // Only row 1 is selected, so only it takes the date on and the title off; rows 0 and 2 keep
    // theirs.
    f.table()->selectRow(1);
    f.bulk_check(COL_DATE)->setChecked(true);
    f.bulk_check(COL_MAJOR)->setChecked(false);
    f.bulk_text_btn()->click();
    QCOMPARE(f.row(1).with_date, true);
    QCOMPARE(f.row(1).with_major, false);
    QCOMPARE(f.row(0).with_date, false);
    QCOMPARE(f.row(2).with_major, true);
}

// A parent folder chosen, a reload or a project opened while a load runs: the newest
// request wins and is applied whole, never dropped.
void TestFolderRows::a_newer_request_takes_over_a_running_load() {
    TabFixture f;
    // Twelve folders make the first load busy when the zero timer fires, which during confirms.
    for (int i = 0; i < 12; ++i) {
        f.folder(QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0')), {"1.jpg"});
    }
    const QString other = QDir::toNativeSeparators(QDir(f.dir.path()).filePath("別"));
    QDir().mkpath(other + "/G");
    QDir().mkpath(other + "/H");
    test_support::write_marked_photo(other + "/G/1.jpg", 16, 12);
    test_support::write_marked_photo(other + "/H/1.jpg", 16, 12);
    // Two passes: a plain load of other, then a project section for it.
    for (const bool by_project : {false, true}) {
        f.make_tab();
        bool during = false;
        bool applied = false;
        QTimer::singleShot(0, f.tab.get(), [&] {
            during = f.tab->loading();
            if (by_project) {
                // The section lists only H, with form 2, so H comes first and G, found on disk,
                // follows with the default form.
                const nlohmann::ordered_json section = {
                    {"root", other.toStdString()},
                    {"rows",
                     {{{"folder", (other + QDir::separator() + "H").toStdString()}, {"kind", 2}}}}};
                applied = f.tab->from_state(section);
            } else {
                f.load(other, false);
                applied = true;
            }
        });
        f.load(f.root, false);
        QVERIFY(during);
        QVERIFY(applied);
        QCOMPARE(f.tab->root(), other);
        const QStringList expected = by_project ? QStringList{"H", "G"} : QStringList{"G", "H"};
        QCOMPARE(f.row_names(), expected);
        QCOMPARE(f.row(0).kind, by_project ? 2 : f.settings->default_kind());
        QVERIFY(!f.tab->loading());
        QVERIFY(f.build_btn()->isEnabled());
        // Nothing from the first parent is kept; F11 is the last of its folders.
        QVERIFY(!f.tab->photos().has(QDir(f.root).filePath("F11")));
    }
}

void TestFolderRows::clearing_empties_the_tab() {
    TabFixture f;
    f.folder("A", {"1.jpg"});
    f.make_tab();
    f.load(f.root, false);
    f.tab->clear_all();
    QVERIFY(f.tab->root().isEmpty());
    QCOMPARE(f.row_count(), 0);
    QCOMPARE(f.grid()->count(), 0);
    QVERIFY(f.tab->photos().folders().isEmpty());
    QCOMPARE(f.path_label()->text(), QStringLiteral("―"));
    QCOMPARE(f.grid_label()->text(), QStringLiteral("フォルダを選ぶと写真が並びます"));
    QVERIFY(f.major_edit()->text().isEmpty());
    QVERIFY(f.outname_edit()->text().isEmpty());
    QCOMPARE(f.status()->text(), QStringLiteral("親フォルダを選んでください"));
    QVERIFY(!f.build_btn()->isEnabled());
}

// A named pipe under a photo's name, or a link to one, would block whoever opens it: it is
// never listed, never read for a thumbnail or a date, and the window closes at once.
void TestFolderRows::only_regular_files_are_photos() {
#ifdef Q_OS_WIN
    QSKIP("no named pipes in a Windows folder");
#else
    TabFixture f;
    const QString a = f.folder("A", {"1.jpg"});
    const QString pipe = TabFixture::photo(a, "2.jpg");
    // A named pipe under 2.jpg, a link to it as 3.jpg and a link to the real photo as 4.jpg.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(QFile::link(pipe, TabFixture::photo(a, "3.jpg")));
    QVERIFY(QFile::link(TabFixture::photo(a, "1.jpg"), TabFixture::photo(a, "4.jpg")));
    f.make_tab();
    f.tab->show();
    f.load(f.root, false);
    // A link to a photo is a photo.
    QCOMPARE(f.store_names(a), (QStringList{"1.jpg", "4.jpg"}));
    for (const char* name : {"2.jpg", "3.jpg"}) {
        // Neither the pipe nor the link to it yields a thumbnail, and the read returns instead of
        // blocking.
        QVERIFY(load_thumbnail(TabFixture::photo(a, name), QSize(64, 48)).isNull());
    }
    // Every background loader ends, pipes and all.
    QTRY_COMPARE(f.tab->live_loaders(), 0);
#endif
}

void TestFolderRows::folder_names_are_readable_at_1280_px() {
    TabFixture f;
    f.folder("01_全景と着手前の状況", {"1.jpg"});
    f.folder("02_基礎工事_床付け検査", {"1.jpg"});
    f.make_tab();
    f.tab->resize(1280, 760);
    f.tab->show();
    f.load(f.root, false);
    // Lets the layout settle so the column widths are final.
    f.settle();
    QHeaderView* header = f.table()->horizontalHeader();
    const QFontMetrics metrics(f.table()->font());
    for (int row = 0; row < f.row_count(); ++row) {
        const QString name = f.cell(row, COL_FOLDER).toString();
        QVERIFY2(header->sectionSize(COL_FOLDER) >= metrics.horizontalAdvance(name),
                 qPrintable(name));
    }
    QVERIFY(header->sectionSize(COL_FOLDER) >=
            QFontMetrics(header->font()).horizontalAdvance(QStringLiteral("フォルダ")));
    // The form pickers show their forms' names.
    QVERIFY(header->sectionSize(COL_KIND) >= f.kind_cell(0)->sizeHint().width());
    // Every column is on screen: no sideways scrolling to reach the counts.
    QVERIFY(header->length() <= f.table()->viewport()->width());
}

void TestFolderRows::keys_reach_the_form_picker_and_the_reload() {
    TabFixture f;
    const QString a = f.folder("A", {"1.jpg"});
    f.make_tab();
    f.tab->show();
    f.tab->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.tab.get()));
    f.load(f.root, false);
    f.table()->setFocus();
    f.set_current(0, COL_FOLDER);

    // F5 reads the folder again: a photo added on disk appears.
    test_support::write_marked_photo(TabFixture::photo(a, "2.jpg"), 16, 12);
    // F5 goes to whichever widget has focus, as a user's key would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QTRY_COMPARE(f.store_names(a), (QStringList{"1.jpg", "2.jpg"}));
    QVERIFY(f.root_btn()->toolTip().contains(QStringLiteral("Ctrl+O")));
    QVERIFY(f.reload_btn()->toolTip().contains(QStringLiteral("F5")));

    f.table()->setFocus();
    f.set_current(0, COL_FOLDER);
    QTest::keyClick(f.table(), Qt::Key_F4);
    QTRY_VERIFY(f.kind_cell(0)->combo->form_popup());
    // Closed without picking, so the row's form stays as it was.
    f.kind_cell(0)->combo->form_popup()->close();
}

QTEST_MAIN(TestFolderRows)
#include "tst_folder_rows.moc"
