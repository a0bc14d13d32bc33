/*
 * Drives the renamer window's keyboard and double-click handling through a WindowFixture built on
 * one folder that holds a subfolder and four photos, one of them pending deletion. Each test
 * places the list cursor, sends keys with QTest, and then checks the cursor row, the marks, the
 * current directory, the rename field or the status line. settle() follows anything that changes
 * the directory, so the new listing is finished before it is checked. A data-driven pair checks
 * the pure mapping functions list_key_action and window_key_action directly, with no window
 * involved.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include "renamer/key_map.h"
#include "renamer/preview_label.h"
#include "window_fixture.h"

using namespace rename_test;
using namespace test_support;
using json = nlohmann::ordered_json;

namespace {

// s/ holds a folder and photos 1 to 4, with 3 marked for deletion (hidden).
void make_tree(WindowFixture& f) {
    // The subfolder gives a folder row, which lets the tests show that Space and marking treat
    // non-photo rows differently.
    f.folder("s/sub");
    for (const char* name : {"s/1.jpg", "s/2.jpg", "s/3.jpg", "s/4.jpg"}) {
        f.photo(QString::fromLatin1(name));
    }
    // Restores root, current directory and one pending entry that flags 3.jpg for deletion, so the
    // listing shows that photo bracketed as hidden.
    QVERIFY(f.window->from_state(
        json{{"root_dir", f.root().toStdString()},
             {"directory", f.path("s").toStdString()},
             {"pending", {{{"path", f.path("s/3.jpg").toStdString()}, {"delete", true}}}}}));
    f.settle();
    // The go-up row comes first and folders come before photos; the deleted photo keeps its row
    // but is shown in brackets.
    QCOMPARE(f.rows(), (QStringList{"..", "sub", "1.jpg", "2.jpg", "[3.jpg]", "4.jpg"}));
    // The list needs the focus so that keyClick events reach its own key handler rather than
    // another widget's.
    f.list()->setFocus();
}

}  // namespace

class TestRenameKeys : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void space_marks_and_moves_down() {
        WindowFixture f;
        make_tree(f);
        f.list()->set_cursor_row(f.row_of("sub"));
        // Walk from sub: 1.jpg and 2.jpg are marked, hidden 3.jpg is skipped, and 4.jpg is marked
        // at the end.
        QTest::keyClick(f.list(), Qt::Key_Space);  // a folder: no mark, down
        QCOMPARE(f.current_name(), QStringLiteral("1.jpg"));
        QTest::keyClick(f.list(), Qt::Key_Space);
        QTest::keyClick(f.list(), Qt::Key_Space);  // passes over the hidden 3.jpg
        QCOMPARE(f.current_name(), QStringLiteral("4.jpg"));
        QTest::keyClick(f.list(), Qt::Key_Space);  // last row: stays
        QCOMPARE(f.current_name(), QStringLiteral("4.jpg"));
        QCOMPARE(f.marked(), (QStringList{"1.jpg", "2.jpg", "4.jpg"}));

        // Ctrl+Space toggles the mark on the current row without moving, so 4.jpg is unmarked and
        // the cursor stays on it.
        QTest::keyClick(f.list(), Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(f.current_name(), QStringLiteral("4.jpg"));
        QCOMPARE(f.marked(), (QStringList{"1.jpg", "2.jpg"}));

        QTest::keyClick(f.list(), Qt::Key_Escape);
        QVERIFY(f.marked().isEmpty());
        f.list()->set_cursor_row(f.row_of("1.jpg"));
        QTest::keyClick(f.list(), Qt::Key_Space, Qt::ControlModifier);  // anchor at 1.jpg
        f.list()->set_cursor_row(f.row_of("4.jpg"));
        // Shift+Space marks from the anchor that Ctrl+Space set at 1.jpg down to 4.jpg; the hidden
        // 3.jpg is left out of the range.
        QTest::keyClick(f.list(), Qt::Key_Space, Qt::ShiftModifier);
        QCOMPARE(f.marked(), (QStringList{"1.jpg", "2.jpg", "4.jpg"}));

        // An unmodified A marks every visible photo: three here, because 3.jpg is hidden and
        // folder rows never count.
        QTest::keyClick(f.list(), Qt::Key_A);
        QVERIFY(f.status().startsWith(QStringLiteral("全件マーク 3 件")));
    }

    void arrows_wrap_and_walk_the_tree() {
        WindowFixture f;
        make_tree(f);
        f.list()->set_cursor_row(f.row_of("4.jpg"));
        // Down on the last row wraps to row 0, whereas Space on the last row stays put.
        QTest::keyClick(f.list(), Qt::Key_Down);
        QCOMPARE(f.list()->current_row(), 0);  // the go-up row
        QTest::keyClick(f.list(), Qt::Key_Up);
        QCOMPARE(f.current_name(), QStringLiteral("4.jpg"));

        f.list()->set_cursor_row(f.row_of("sub"));
        QTest::keyClick(f.list(), Qt::Key_Return);
        f.settle();
        QCOMPARE(f.window->directory(), f.path("s/sub"));
        QTest::keyClick(f.list(), Qt::Key_Return);  // on the go-up row
        f.settle();
        QCOMPARE(f.window->directory(), f.path("s"));
        f.list()->set_cursor_row(f.row_of("sub"));
        // Right on a folder enters it and Left goes to the parent, the same as Return on the
        // folder and on the go-up row.
        QTest::keyClick(f.list(), Qt::Key_Right);
        f.settle();
        QCOMPARE(f.window->directory(), f.path("s/sub"));
        QTest::keyClick(f.list(), Qt::Key_Left);
        f.settle();
        QCOMPARE(f.window->directory(), f.path("s"));

        // Enter on a photo starts renaming it in the name field.
        f.list()->set_cursor_row(f.row_of("2.jpg"));
        // Keypad Enter arrives as Key_Enter with KeypadModifier; on a photo it fills the rename
        // field with the stem only, without the extension.
        QTest::keyClick(f.list(), Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(f.rename_edit()->hasFocus());
        QCOMPARE(f.rename_edit()->text(), QStringLiteral("2"));
    }

    void letters_act_only_without_modifiers() {
        WindowFixture f;
        make_tree(f);
        f.list()->set_cursor_row(f.row_of("2.jpg"));
        // Both have modifiers that the key map does not accept for these letters, so neither
        // deletes nor marks anything.
        QTest::keyClick(f.list(), Qt::Key_D, Qt::ShiftModifier);
        QTest::keyClick(f.list(), Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!f.deleted(QStringLiteral("2.jpg")));
        QVERIFY(f.marked().isEmpty());
        QTest::keyClick(f.list(), Qt::Key_D);
        QVERIFY(f.deleted(QStringLiteral("2.jpg")));
        // A plain D makes the deletion pending and hides the row, the same state 3.jpg starts in.
        QVERIFY(f.hidden(QStringLiteral("2.jpg")));
    }

    void keys_reach_the_list_from_other_widgets() {
        WindowFixture f;
        make_tree(f);
        f.list()->set_cursor_row(f.row_of("1.jpg"));
        // Typed into the name field, D is a letter.
        f.rename_edit()->setFocus();
        // A letter typed into the rename field goes into its text; the window does not turn it
        // into a list action.
        QTest::keyClick(f.rename_edit(), Qt::Key_D);
        QVERIFY(!f.deleted(QStringLiteral("1.jpg")));
        // Keys a widget does not use reach the list.
        f.commit_btn()->setFocus();
        // The key goes to the preview while the commit button has the focus; the preview does not
        // use Down, so the key reaches the list, which takes the focus and moves from 1.jpg to
        // 2.jpg.
        QTest::keyClick(f.preview(), Qt::Key_Down);
        QVERIFY(f.list()->hasFocus());
        QCOMPARE(f.current_name(), QStringLiteral("2.jpg"));
        f.commit_btn()->setFocus();
        QTest::keyClick(f.preview(), Qt::Key_D);
        QVERIFY(f.deleted(QStringLiteral("2.jpg")));
        // The input method is off whenever the list has the focus.
        QVERIFY(!f.list()->testAttribute(Qt::WA_InputMethodEnabled));
    }

    // Each row holds a key, its modifiers, the action expected inside the list and the action
    // expected from other widgets; everything is stored as int so that QFETCH can read it.
    void key_map_needs_exact_modifiers_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("in_list");
        QTest::addColumn<int>("from_elsewhere");  // None when the window lets it pass
        using A = renamer::KeyAction;
        const auto row = [](const char* name, int key, Qt::KeyboardModifiers mods, A list,
                            A window) {
            QTest::newRow(name) << key << int(mods) << int(list) << int(window);
        };
        row("D", Qt::Key_D, Qt::NoModifier, A::Delete, A::Delete);
        row("Shift+D is not D", Qt::Key_D, Qt::ShiftModifier, A::None, A::None);
        // Keypad Enter and End act only inside the list; from other widgets the window leaves them
        // to the widget that has the focus.
        row("keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, A::Enter, A::None);
        row("Space", Qt::Key_Space, Qt::NoModifier, A::MarkAndDown, A::MarkAndDown);
        row("Ctrl+Space", Qt::Key_Space, Qt::ControlModifier, A::ToggleMark, A::ToggleMark);
        row("Alt+Space", Qt::Key_Space, Qt::AltModifier, A::None, A::None);
        row("Ctrl+K", Qt::Key_K, Qt::ControlModifier, A::NewFolderAndMove, A::NewFolderAndMove);
        row("End", Qt::Key_End, Qt::NoModifier, A::CursorJump, A::None);
        row("F", Qt::Key_F, Qt::NoModifier, A::OpenFolder, A::OpenFolder);
        row("Ctrl+A", Qt::Key_A, Qt::ControlModifier, A::None, A::None);
    }
    void key_map_needs_exact_modifiers() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, in_list);
        QFETCH(int, from_elsewhere);
        const auto mods = Qt::KeyboardModifiers(modifiers);
        QCOMPARE(int(renamer::list_key_action(key, mods)), in_list);
        // The third argument false means the list has rows.
        QCOMPARE(int(renamer::window_key_action(key, mods, false).action), from_elsewhere);
        // With an empty list only the keys that need no row act.
        const renamer::WindowKey empty = renamer::window_key_action(key, mods, true);
        // Accepted outcomes are no action, an action the window handles itself (to_list false), or
        // NewFolderAndMove, the one list-bound action allowed without any row.
        QVERIFY(empty.action == renamer::KeyAction::None || !empty.to_list ||
                empty.action == renamer::KeyAction::NewFolderAndMove);
    }

    // The view's double-click signal, as a double click on the row sends it.
    void double_click_acts_on_the_row_kind() {
        WindowFixture f;
        make_tree(f);
        const auto double_click = [&f](const QString& name) {
            // Emits the view's signal directly with the model index of column 0 of the named row,
            // rather than synthesizing mouse events.
            Q_EMIT f.list()->doubleClicked(f.list()->model()->index(f.row_of(name), 0));
            f.settle();
        };
        // Starting on 1.jpg shows that a double click on 2.jpg also moves the cursor there before
        // it starts the rename.
        f.cursor(QStringLiteral("1.jpg"));
        double_click(QStringLiteral("2.jpg"));
        QCOMPARE(f.current_name(), QStringLiteral("2.jpg"));
        QCOMPARE(f.rename_edit()->text(), QStringLiteral("2"));
        QVERIFY(f.rename_edit()->hasFocus());
        double_click(QStringLiteral("sub"));
        QCOMPARE(f.window->directory(), f.path("s/sub"));
        double_click(QStringLiteral(".."));
        QCOMPARE(f.window->directory(), f.path("s"));
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test; the .moc include
// supplies the meta-object code for the Q_OBJECT class declared in this .cpp file.
QTEST_MAIN(TestRenameKeys)
#include "tst_rename_keys.moc"
