/*
 * Tests folder navigation, creating folders, planning moves, deleting photos and empty folders,
 * the folder chooser's size limit and is_within. Chain answers a dialog and, from inside that
 * answer, arms a second ModalAnswer for the dialog that follows, such as an error message or the
 * folder picker; TypeThenOk uses it to type a name and then press OK on the message. Tests drive
 * the window through the list Fixture and check rows, the cursor, status text, pending markers and
 * the files on disk. Bracketed row names mark rows with a pending move or delete.
 */
#include <QFileDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

#include "list_fixture.h"
#include "renamer/elided_label.h"
#include "renamer/folder_chooser_dialog.h"
#include "renamer/name_input_dialog.h"
#include "renamer/name_sanitize.h"

using namespace list_test;
using namespace test_support;
using rename_test::choose_folder;

namespace {

// Answers a dialog with `first`, then the dialog that follows it with `then`.
class Chain {
  public:
    // The first handler captures this, so a Chain must stay where it was built while its dialogs
    // are answered.
    Chain(std::function<void(QWidget*)> first_act, std::function<void(QWidget*)> then) {
        first = std::make_unique<ModalAnswer>([this, first_act, then](QWidget* dialog) {
            // The second ModalAnswer is created before first_act closes the first dialog, so it is
            // already waiting when the next dialog opens.
            second = std::make_unique<ModalAnswer>(then);
            first_act(dialog);
        });
    }
    // Gives an empty string when the first dialog was never answered and no second one was armed.
    QString second_text() const { return second ? second->text() : QString(); }
    std::unique_ptr<ModalAnswer> first;
    std::unique_ptr<ModalAnswer> second;
};

// Types a name into the name dialog and confirms the message that follows.
class TypeThenOk : public Chain {
  public:
    explicit TypeThenOk(const QString& typed)
        : Chain(type_text(typed), click_button(QStringLiteral("OK"))) {}
};

}  // namespace

class TestRenameFolders : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void walking_up_and_down() {
        Fixture f;
        f.photo(QStringLiteral("A/B/1.jpg"));
        f.open();
        // Going up from the root leaves the directory unchanged and only reports it.
        f.go_up();
        QVERIFY(f.status().startsWith(QStringLiteral("ここが最上位階層です   ")));
        QCOMPARE(f.window->directory(), f.root());
        f.enter(QStringLiteral("A"));
        f.enter(QStringLiteral("B"));
        QVERIFY(f.status().startsWith(QStringLiteral("B を開きました   ")));
        // The path label starts at the root folder's own name, joined with native separators.
        QCOMPARE(f.path_label()->full_text(), QFileInfo(f.root()).fileName() + QDir::separator() +
                                                  QStringLiteral("A") + QDir::separator() +
                                                  QStringLiteral("B"));
        f.go_up();
        QCOMPARE(f.window->directory(), f.path("A"));
        // Going up puts the cursor on the folder just left.
        QCOMPARE(f.current_name(), QStringLiteral("B"));

        // B is removed behind the window's back, so entering its stale row brings up the "not
        // found" message.
        QDir(f.path("A/B")).removeRecursively();
        ModalAnswer gone(click_button(QStringLiteral("OK")));
        f.enter(QStringLiteral("B"));
        QCOMPARE(gone.text(), QStringLiteral("フォルダが見つかりません。"));
        QCOMPARE(f.rows(), QStringList{".."});  // listed again without the stale row
    }

    void open_folder_asks_before_dropping_pending_changes() {
        Fixture f;
        f.photo(QStringLiteral("A/1.jpg"));
        f.open(QStringLiteral("A"));
        // Through the session: after the name field, the file dialog's typed choice below
        // could be lost to its own late directory listing now and then.
        f.window->session().set_stem(f.row_of("1.jpg"), QStringLiteral("x"));
        // rootChanged must stay silent while the user declines and fire once, with the new path,
        // after they accept.
        QSignalSpy roots(f.window.get(), &renamer::MainWindow::rootChanged);
        {
            ModalAnswer no(click_button(QStringLiteral("No")));
            f.trigger("act_open_folder");
            f.settle();
            // "No" keeps the pending rename and opens no folder picker.
            QCOMPARE(no.title(), QStringLiteral("未書き込みの変更"));
            QCOMPARE(no.text(),
                     QStringLiteral("未書き込みの変更が 1 件 あります。\n破棄して続けますか？"
                                    "(「書き込み」を押すと反映できます)"));
        }
        QCOMPARE(f.window->pending_count(), 1);
        QCOMPARE(roots.count(), 0);
        {
            // The folder picker follows the question.
            Chain yes(click_button(QStringLiteral("Yes")), choose_path(f.path("A")));
            f.trigger("act_open_folder");
            f.settle();
        }
        QCOMPARE(f.window->pending_count(), 0);
        QCOMPARE(f.window->root_dir(), f.path("A"));
        QCOMPARE(roots.count(), 1);
        QCOMPARE(roots.at(0).at(0).toString(), f.path("A"));
    }

    // The typed " a?" becomes the folder "a", which sorts with the folders ahead of photos and
    // takes the cursor.
    void create_folder_and_its_refusals() {
        Fixture f;
        f.folder(QStringLiteral("b"));
        f.photo(QStringLiteral("1.jpg"));
        f.open();
        f.cursor(QStringLiteral("1.jpg"));
        {
            ModalAnswer answer(type_text(QStringLiteral(" a?")));
            f.trigger("act_new_folder");
            QCOMPARE(answer.title(), QStringLiteral("新規フォルダ - カナミル"));
        }
        QVERIFY(QFileInfo(f.path("a")).isDir());
        QCOMPARE(f.rows(), (QStringList{"a", "b", "1.jpg"}));
        QCOMPARE(f.current_name(), QStringLiteral("a"));
        QVERIFY(f.status().startsWith(QStringLiteral("フォルダを作成: a   ")));

        f.cursor(QStringLiteral("1.jpg"));
        {
            TypeThenOk twice(QStringLiteral("b"));
            f.trigger("act_new_folder");
            // An existing name is refused with a message, and the cursor moves to the existing
            // folder.
            QCOMPARE(twice.second_text(), QStringLiteral("「b」はすでにあります。"));
        }
        QCOMPARE(f.current_name(), QStringLiteral("b"));
        {
            TypeThenOk twice(QStringLiteral(" .. . "));
            f.trigger("act_new_folder");
            // " .. . " is left empty once cleaned, so it is refused as an empty name.
            QCOMPARE(twice.second_text(), QStringLiteral("フォルダ名が空です。"));
        }
        QCOMPARE(f.rows(), (QStringList{"a", "b", "1.jpg"}));
    }

    // The two marked photos get a pending move into "new", shown bracketed; marks clear and the
    // cursor lands on 3.jpg.
    void create_folder_and_move() {
        Fixture f;
        f.folder(QStringLiteral("old"));
        for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}) {
            f.photo(QString::fromLatin1(name));
        }
        f.open();
        f.toggle_mark(QStringLiteral("1.jpg"));
        f.toggle_mark(QStringLiteral("2.jpg"));
        {
            ModalAnswer answer(type_text(QStringLiteral("new")));
            f.trigger("act_folder_move");
        }
        QCOMPARE(f.rows(), (QStringList{"new", "old", "[1.jpg]", "[2.jpg]", "3.jpg", "4.jpg"}));
        QCOMPARE(f.current_name(), QStringLiteral("3.jpg"));
        QVERIFY(f.marked().isEmpty());
        QVERIFY(f.status().startsWith(
            QStringLiteral("フォルダを作成: new ／ 移動予定 2 件(書き込みで実行)   ")));

        // Into an existing folder: no new row.
        {
            // Nothing is marked now, so only the photo under the cursor, 3.jpg, moves; MOVE_ROLE
            // holds its destination path.
            ModalAnswer answer(type_text(QStringLiteral("old")));
            f.trigger("act_folder_move");
        }
        QCOMPARE(f.rows(), (QStringList{"new", "old", "[1.jpg]", "[2.jpg]", "[3.jpg]", "4.jpg"}));
        QVERIFY(f.status().startsWith(
            QStringLiteral("既にあるフォルダへ入れます: old ／ 移動予定 1 件(書き込みで実行)")));
        QCOMPARE(f.data(f.row_of("3.jpg"), renamer::MOVE_ROLE).toString(), f.path("old"));

        // A file of that name.
        f.cursor(QStringLiteral("4.jpg"));
        {
            // A file already named like the folder refuses the move, and 4.jpg stays without a
            // pending change.
            TypeThenOk twice(QStringLiteral("4.jpg"));
            f.trigger("act_folder_move");
            QCOMPARE(twice.second_text(),
                     QStringLiteral("「4.jpg」という名前のファイルがすでにあります。"));
        }
        QVERIFY(!f.pending(QStringLiteral("4.jpg")));

        // Inside "new" the incoming photos are listed unbracketed but labelled as pending moves.
        f.show(QStringLiteral("new"));
        QCOMPARE(f.rows(), (QStringList{"..", "1.jpg", "2.jpg"}));
        QCOMPARE(f.texts(), (QStringList{"..", "1.jpg  (移動予定)", "2.jpg  (移動予定)"}));
    }

    void move_through_the_chooser() {
        Fixture f;
        f.photo(QStringLiteral("A/1.jpg"));
        f.photo(QStringLiteral("A/2.jpg"));
        f.folder(QStringLiteral("B/C"));
        f.open(QStringLiteral("A"));
        f.cursor(QStringLiteral("1.jpg"));
        {
            // Choosing the photo's own folder brings a message answered with OK and plans nothing.
            ModalAnswer answer(choose_folder(f.path("A")));
            ModalAnswer same(click_button(QStringLiteral("OK")));
            f.trigger("act_move");
        }
        QVERIFY(!f.pending(QStringLiteral("1.jpg")));
        {
            ModalAnswer answer(choose_folder(f.path("B/C")));
            f.trigger("act_move");
        }
        QCOMPARE(f.rows(), (QStringList{"..", "[1.jpg]", "2.jpg"}));
        // The status shows the destination relative to the root, with native separators.
        QVERIFY(f.status().startsWith(QStringLiteral("移動予定: 1 件 → 「") +
                                      QDir::toNativeSeparators(QStringLiteral("B/C")) +
                                      QStringLiteral("」(書き込みで実行)")));
        QCOMPARE(f.current_name(), QStringLiteral("2.jpg"));
    }

    // Moving an incoming photo back to its home folder cancels the move instead of planning a
    // second one.
    void moving_an_incoming_photo_home_cancels_its_move() {
        Fixture f;
        f.photo(QStringLiteral("A/1.jpg"));
        f.folder(QStringLiteral("B"));
        f.open(QStringLiteral("A"));
        f.move(QStringLiteral("1.jpg"), f.path("B"));
        f.show(QStringLiteral("B"));
        QCOMPARE(f.rows(), (QStringList{"..", "1.jpg"}));
        f.move(QStringLiteral("1.jpg"), f.path("A"));
        // In B the photo shows bracketed with nothing pending, and in A it is an ordinary row
        // again.
        QCOMPARE(f.rows(), (QStringList{"..", "[1.jpg]"}));
        QCOMPARE(f.window->pending_count(), 0);
        f.show(QStringLiteral("A"));
        QCOMPARE(f.rows(), (QStringList{"..", "1.jpg"}));
        QVERIFY(!f.pending(QStringLiteral("1.jpg")));
    }

    void delete_marks_photos_and_removes_only_empty_folders() {
        Fixture f;
        f.folder(QStringLiteral("empty"));
        f.folder(QStringLiteral("hidden_only"));
        // The hidden file makes the folder count one entry, so it is not empty.
        test_support::write_bytes(f.path("hidden_only/.keep"), "x");
        f.folder(QStringLiteral("target"));
        f.photo(QStringLiteral("full/1.jpg"));
        f.photo(QStringLiteral("p.jpg"));
        f.photo(QStringLiteral("q.jpg"));
        f.open();
        f.move(QStringLiteral("q.jpg"), f.path("target"));

        f.cursor(QStringLiteral("full"));
        {
            ModalAnswer answer(click_button(QStringLiteral("OK")));
            f.key(Qt::Key_D);
            // A folder with contents is refused, and the message gives the number of entries
            // inside.
            QCOMPARE(
                answer.text(),
                QStringLiteral("「full」の中は空ではありません(1 件)。\n\n中のファイル・フォルダ"
                               "を移動または削除してから、もう一度お試しください。"));
        }
        f.cursor(QStringLiteral("hidden_only"));
        {
            ModalAnswer answer(click_button(QStringLiteral("OK")));
            f.key(Qt::Key_D);
            QVERIFY(answer.text().startsWith(
                QStringLiteral("「hidden_only」の中は空ではありません(1 件)")));
        }
        f.cursor(QStringLiteral("target"));
        {
            ModalAnswer answer(click_button(QStringLiteral("OK")));
            f.key(Qt::Key_D);
            // A folder that a pending move will fill is refused, even though it is empty on disk.
            QVERIFY(answer.text().startsWith(
                QStringLiteral("「target」には、書き込みで移動してくる写真の予定があります。")));
        }
        f.cursor(QStringLiteral("empty"));
        {
            // "No" leaves the empty folder in place; "Yes" then removes it.
            ModalAnswer answer(click_button(QStringLiteral("No")));
            f.key(Qt::Key_D);
        }
        QVERIFY(QFileInfo(f.path("empty")).isDir());
        {
            ModalAnswer answer(click_button(QStringLiteral("Yes")));
            f.key(Qt::Key_D);
            QCOMPARE(answer.title(), QStringLiteral("フォルダの削除"));
        }
        QVERIFY(!QFileInfo::exists(f.path("empty")));
        // After the deletion the cursor is on the next folder row, full.
        QCOMPARE(f.current_name(), QStringLiteral("full"));
        QVERIFY(f.status().startsWith(QStringLiteral("フォルダを削除: empty   ")));
        QVERIFY(QFileInfo(f.path("target")).isDir());

        // Photos: the marked ones, else the one under the cursor.
        f.cursor(QStringLiteral("p.jpg"));
        f.key(Qt::Key_D);
        // A photo is only marked for deletion and hidden; its file stays on disk until the write.
        QVERIFY(f.hidden(QStringLiteral("p.jpg")));
        QVERIFY(f.deleted(QStringLiteral("p.jpg")));
        QVERIFY(f.status().startsWith(QStringLiteral("削除予定: 1 件 (書き込みで「削除」へ移動)")));
        QVERIFY(QFileInfo::exists(f.path("p.jpg")));
    }

    void d_on_the_go_up_row_asks_for_photos() {
        Fixture f;
        f.folder(QStringLiteral("a"));
        f.open(QStringLiteral("a"));
        f.cursor(QStringLiteral(".."));
        f.list()->set_cursor_row(0);
        // D on the ".." row deletes nothing and asks for photos instead.
        f.key(Qt::Key_D);
        QVERIFY(f.status().startsWith(QStringLiteral("削除する写真を選んでください")));
    }

    void last_folder_row_deleted_moves_the_cursor_up() {
        Fixture f;
        f.folder(QStringLiteral("a"));
        f.folder(QStringLiteral("b"));
        f.open();
        f.cursor(QStringLiteral("b"));
        ModalAnswer answer(click_button(QStringLiteral("Yes")));
        f.key(Qt::Key_D);
        // When the deleted folder was the last folder row, the cursor moves up to the one before
        // it.
        QCOMPARE(f.current_name(), QStringLiteral("a"));
    }

    void chooser_shows_at_most_max_dirs() {
        QTemporaryDir tree;
        for (int i = 0; i < 3005; ++i) {
            // i / 2 repeats each name twice, so 3005 loops make d0 to d1502, each with e: 3006
            // folders, and the count below holds only if MAX_DIRS is below that.
            QDir(tree.path()).mkpath(QStringLiteral("d%1/e").arg(i / 2));
        }
        renamer::FolderChooserDialog chooser(tree.path(), tree.path(), 1, {});
        int items = 0;
        for (QTreeWidgetItemIterator it(chooser.tree); *it; ++it) {
            ++items;
        }
        // The extra item is the top-level item whose children are d0, d1, and so on.
        QCOMPARE(items, renamer::FolderChooserDialog::MAX_DIRS + 1);
        // Depth first in natural order: d0, d0/e, d1, d1/e, …
        QTreeWidgetItem* top = chooser.tree->topLevelItem(0);
        QCOMPARE(top->child(0)->text(0), QStringLiteral("d0"));
        QCOMPARE(top->child(1)->text(0), QStringLiteral("d1"));
        QCOMPARE(top->child(0)->child(0)->text(0), QStringLiteral("e"));
    }

    void is_within() {
        QTemporaryDir tree;
        QDir(tree.path()).mkpath(QStringLiteral("a/b"));
        // A folder is within itself and within any ancestor, but a parent is not within its child.
        QVERIFY(renamer::is_within(tree.filePath("a/b"), tree.path()));
        QVERIFY(renamer::is_within(tree.path(), tree.path()));
        QVERIFY(!renamer::is_within(tree.path(), tree.filePath("a")));
        // A path that does not exist is never within.
        QVERIFY(!renamer::is_within(tree.filePath("missing"), tree.path()));
        QDir(tree.path()).mkpath(QStringLiteral("ab"));
        // "ab" is not within "a" even though its path starts with the same text.
        QVERIFY(!renamer::is_within(tree.filePath("ab"), tree.filePath("a")));
    }
};

QTEST_MAIN(TestRenameFolders)
#include "tst_rename_folders.moc"
