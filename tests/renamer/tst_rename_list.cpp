/*
 * Tests the renamer list tab, first through its pure helpers for name sanitizing and duplicate
 * suffixes, then through Fixture sessions that rename, delete, move, mark and discard. Those
 * sessions check row names, display text, colours, the status line and the stored pending entries.
 * Pending changes are kept in the window's session under a key built from the original path, so
 * they survive walking between folders, while marks are dropped at each listing. Dialogs are
 * answered by ModalAnswer callbacks installed before the action that opens them. The last test
 * compares every file's bytes before and after a whole session to show that photos stay untouched
 * until a commit.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QtTest>
#include <filesystem>

#include "list_fixture.h"
#include "renamer/capture_dt.h"
#include "renamer/commit_names.h"
#include "renamer/elided_label.h"
#include "renamer/file_times.h"
#include "renamer/name_input_dialog.h"
#include "renamer/name_sanitize.h"
#include "renamer/naming_dialogs.h"
#include "renamer/preview_label.h"
#include "settings_store/rename_keys.h"

using namespace list_test;
using namespace test_support;

class TestRenameList : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void sanitize_filename_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("clean");
        // The blank and the '?' are dropped while the inner dot of No.1 stays.
        QTest::newRow("forbidden and blank") << "測点 No.1?"
                                             << "測点No.1";
        // Leading and trailing dots are stripped; only inner dots survive.
        QTest::newRow("dots at the ends") << "..abc.."
                                          << "abc";
        // The ideographic space U+3000, tab, CR and LF are removed even from inside the name.
        QTest::newRow("ideographic space, tab") << "a\u3000b\tc\r\nd"
                                                << "abcd";
        // A name made only of forbidden characters cleans to an empty string.
        QTest::newRow("all forbidden") << "\\/:*?\"<>|"
                                       << "";
        QTest::newRow("blanks and dots only") << " . . "
                                              << "";
    }
    void sanitize_filename() {
        QFETCH(QString, typed);
        QFETCH(QString, clean);
        QCOMPARE(renamer::sanitize_filename(typed), clean);
    }

    // Unlike file names, folder names keep their inner space; the outer blanks and dots are
    // trimmed and the '?' is dropped.
    void sanitize_dirname_keeps_inner_blanks() {
        QCOMPARE(renamer::sanitize_dirname(QStringLiteral("  .現場 A?.  ")),
                 QStringLiteral("現場 A"));
        QCOMPARE(renamer::sanitize_dirname(QStringLiteral(" . .. ")), QString());
    }

    void dup_suffix_styles() {
        // Each style name selects a suffix shape around the number; an unknown style falls back to
        // the underscore form, so nonsense with 4 gives "_4".
        QCOMPARE(renamer::dup_suffix(QStringLiteral("underscore"), 2), QStringLiteral("_2"));
        QCOMPARE(renamer::dup_suffix(QStringLiteral("paren"), 3), QStringLiteral("(3)"));
        QCOMPARE(renamer::dup_suffix(QStringLiteral("paren_space"), 1), QStringLiteral(" (1)"));
        QCOMPARE(renamer::dup_suffix(QStringLiteral("hyphen"), 12), QStringLiteral("-12"));
        QCOMPARE(renamer::dup_suffix(QStringLiteral("nonsense"), 4), QStringLiteral("_4"));
    }

    void pending_changes_survive_walking_between_folders() {
        Fixture f;
        for (const char* name :
             {"A/1.jpg", "A/2.jpg", "A/3.jpg", "A/4.jpg", "B/2.jpg", "B/4.jpg"}) {
            f.photo(QString::fromUtf8(name));
        }
        f.open();
        QCOMPARE(f.rows(), (QStringList{"A", "B"}));
        // Folder rows show the bracketed name followed by the number of photos inside.
        QCOMPARE(f.texts(), (QStringList{"[A]  4 枚", "[B]  2 枚"}));
        f.enter(QStringLiteral("A"));
        QCOMPARE(f.rows(), (QStringList{"..", "1.jpg", "2.jpg", "3.jpg", "4.jpg"}));

        // Three pending changes of different kinds; a mark is not a pending change, so the count
        // below is 3 rather than 4.
        f.rename(QStringLiteral("1.jpg"), QStringLiteral("測点1"));
        f.delete_row(QStringLiteral("2.jpg"));
        f.move(QStringLiteral("3.jpg"), f.path("B"));
        f.toggle_mark(QStringLiteral("4.jpg"));
        QCOMPARE(f.window->pending_count(), 3);

        f.go_up();
        QCOMPARE(f.current_name(), QStringLiteral("A"));
        f.enter(QStringLiteral("B"));
        // The incoming photo sorts by its on-disk name among B's own photos.
        QCOMPARE(f.rows(), (QStringList{"..", "2.jpg", "3.jpg", "4.jpg"}));
        QCOMPARE(f.text("3.jpg"), QStringLiteral("3.jpg  (移動予定)"));
        // The moved photo's row still points at its file in A, because nothing on disk moves
        // before a commit.
        QCOMPARE(f.row_path("3.jpg"), f.path("A/3.jpg"));
        QCOMPARE(f.colour("3.jpg"), QColor(renamer::PENDING_COLOR));

        f.go_up();
        f.enter(QStringLiteral("A"));
        // In A, the deleted 2.jpg and the moved-out 3.jpg stay listed in brackets, and the renamed
        // row shows its new name.
        QCOMPARE(f.rows(), (QStringList{"..", "1.jpg", "[2.jpg]", "[3.jpg]", "4.jpg"}));
        QCOMPARE(f.text("1.jpg"), QStringLiteral("測点1.jpg"));
        QCOMPARE(f.colour("1.jpg"), QColor(renamer::PENDING_COLOR));
        QVERIFY(!f.colour("4.jpg").isValid());  // plain photo: the list's colour
        QVERIFY(f.marked().isEmpty());          // marks do not survive a listing
        QCOMPARE(f.window->pending_count(), 3);
    }

    void empty_name_cancels_a_rename_and_case_alone_is_one() {
        Fixture f;
        f.photo(QStringLiteral("IMG_0001.JPG"));
        f.open();
        const QString name = QStringLiteral("IMG_0001.JPG");
        f.cursor(name);
        QCOMPARE(f.ext_label()->text(), QStringLiteral(".JPG"));

        // The new name differs from the original only in letter case, yet it is stored as a
        // pending rename.
        f.rename(name, QStringLiteral("img_0001"));
        QCOMPARE(f.text(name), QStringLiteral("img_0001.JPG"));
        QCOMPARE(f.colour(name), QColor(renamer::PENDING_COLOR));
        QCOMPARE(f.window->pending_count(), 1);
        const renamer::PendingEntry* entry =
            f.window->session().pending().find(renamer::pending_key(f.path("IMG_0001.JPG")));
        QVERIFY(entry);
        QCOMPARE(entry->stem, QStringLiteral("img_0001"));
        QCOMPARE(entry->orig_stem, QStringLiteral("IMG_0001"));
        QCOMPARE(entry->ext, QStringLiteral(".JPG"));

        // Renaming back to the original stem removes the entry rather than storing a no-op.
        f.rename(name, QStringLiteral("IMG_0001"));
        QCOMPARE(f.window->pending_count(), 0);

        f.rename(name, QStringLiteral("X"));
        // This name sanitizes to empty, which cancels the earlier rename to X instead of keeping
        // it, so the stem returns to IMG_0001.
        f.rename(name, QStringLiteral(" ?.. \u3000"));
        QCOMPARE(f.proposed_stem(name), QStringLiteral("IMG_0001"));
        QCOMPARE(f.window->pending_count(), 0);
    }

    void status_line_counts_folders() {
        Fixture f;
        for (const char* name : {"A/1.jpg", "A/2.jpg", "B/5.jpg"}) {
            f.photo(QString::fromUtf8(name));
        }
        f.open(QStringLiteral("A"));
        // The status line gives the folder path, its photo count and, after the slash, the state
        // of pending changes.
        QCOMPARE(f.status(), f.path("A") + QStringLiteral("  (写真 2 件)  ／ 変更なし"));
        f.rename(QStringLiteral("1.jpg"), QStringLiteral("x"));
        f.rename(QStringLiteral("2.jpg"), QStringLiteral("y"));
        QCOMPARE(f.status(), f.path("A") + QStringLiteral("  (写真 2 件)  ／ 未書き込み 2 件"));
        // An operation's own message comes first.
        f.toggle_mark(QStringLiteral("1.jpg"));
        // An operation's message is prepended, separated by three spaces, ahead of the usual
        // status text.
        QCOMPARE(f.status(), QStringLiteral("マーク 1 件   ") + f.path("A") +
                                 QStringLiteral("  (写真 2 件)  ／ 未書き込み 2 件"));
        f.show(QStringLiteral("B"));
        f.rename(QStringLiteral("5.jpg"), QStringLiteral("z"));
        // In B the photo count is B's own single photo, while the pending total of 3 spans both
        // folders.
        QCOMPARE(f.status(),
                 f.path("B") + QStringLiteral("  (写真 1 件)  ／ 未書き込み 3 件(2 フォルダ分)"));
    }

    void empty_folders() {
        Fixture f;
        f.folder(QStringLiteral("sub"));
        f.open();
        // The opened root folder has no go-up row, so its listing holds only the subfolder.
        QCOMPARE(f.rows(), QStringList{"sub"});
        f.enter(QStringLiteral("sub"));
        QCOMPARE(f.rows(), QStringList{".."});
        QCOMPARE(f.info_label()->full_text(), QStringLiteral("[..]  ひとつ上の階層へ戻る"));

        Fixture empty;
        // An empty root lists zero rows, and both the info label and the preview show their
        // empty-folder texts.
        empty.open();
        QCOMPARE(empty.count(), 0);
        QCOMPARE(empty.info_label()->full_text(), QStringLiteral("このフォルダは空です"));
        QCOMPARE(empty.preview()->text(), QStringLiteral("画像がありません"));
    }

    // A folder name kept in the history goes first, once, and the list stays cut to size
    // in the settings file too.
    void history_is_remembered_newest_first_and_cut() {
        Fixture f;
        QStringList full;
        // Fills the history to exactly HISTORY_MAX entries, d0 upward, so every new name must push
        // one out.
        for (int i = 0; i < settings_store::HISTORY_MAX; ++i) {
            full.append(QStringLiteral("d%1").arg(i));
        }
        f.settings.set_dir_history(full);
        f.open();
        const auto create_kept = [&f](const QString& typed) {
            // Runs when the new-folder dialog opens: it ticks the keep box, types the name into
            // the combo and accepts.
            ModalAnswer answer([typed](QWidget* dialog) {
                auto* input = qobject_cast<renamer::NameInputDialog*>(dialog);
                input->keep_box->setChecked(true);
                input->combo->setEditText(typed);
                input->accept();
            });
            f.trigger("act_new_folder");
            QVERIFY(answer.answered());
        };
        // The padded name is trimmed to d20 before it is kept; after both calls the list reads
        // new, d20, d0 and stays at HISTORY_MAX by dropping entries from the tail.
        create_kept(QStringLiteral("  d20 "));
        create_kept(QStringLiteral("new"));
        QCOMPARE(f.settings.dir_history().size(), settings_store::HISTORY_MAX);
        QCOMPARE(f.settings.dir_history().first(), QStringLiteral("new"));
        QCOMPARE(f.settings.dir_history().at(1), QStringLiteral("d20"));
        QCOMPARE(f.settings.dir_history().at(2), QStringLiteral("d0"));
        QVERIFY(!f.settings.dir_history().contains(QStringLiteral("d29")));
        // Settings are saved asynchronously, so the test waits before reading the INI file back
        // and comparing it with the in-memory list.
        f.settings.wait_for_saves();
        QSettings stored(f.sandbox.settings_file(), QSettings::IniFormat);
        QCOMPARE(settings_store::read_list(stored, QStringLiteral("dir_history")),
                 f.settings.dir_history());
    }

    void capture_time_falls_back_to_the_modification_time_in_microseconds() {
        Fixture f;
        const QString p = f.photo(QStringLiteral("plain.jpg"));  // no EXIF
#ifdef _WIN32
        // MinGW's std::filesystem sets whole seconds only.
        renamer::set_file_times(p,
                                renamer::LocalDateTime::make(QDate(2024, 2, 3), 4, 5, 6, 123456));
#else
        namespace fs = std::filesystem;
        const auto when = fs::last_write_time(fs::path(p.toStdString()));
        // floor to whole seconds drops any existing fraction, so the modification time ends in
        // exactly .123456.
        const auto set =
            std::chrono::floor<std::chrono::seconds>(when) + std::chrono::microseconds(123456);
        fs::last_write_time(fs::path(p.toStdString()), set);
#endif
        // The photo has no EXIF data, so the capture time falls back to the modification time,
        // keeping its microseconds.
        const renamer::LocalDateTime dt = renamer::capture_time_or_latest(p);
        QCOMPARE(dt.microsecond(), 123456);
        QCOMPARE(dt.iso_text().right(7), QStringLiteral(".123456"));
        // A missing file yields LocalDateTime::max(), the largest value, whose ISO text is checked
        // next.
        QCOMPARE(renamer::capture_time_or_latest(f.path("gone.jpg")),
                 renamer::LocalDateTime::max());
        QCOMPARE(renamer::LocalDateTime::max().iso_text(),
                 QStringLiteral("9999-12-31T23:59:59.999999"));
    }

    void info_lines_of_a_photo() {
        Fixture f;
        f.photo(QStringLiteral("1.jpg"));
        f.photo(QStringLiteral("2.jpg"));
        f.folder(QStringLiteral("F"));
        f.open();
        f.rename(QStringLiteral("2.jpg"), QStringLiteral("新"));
        // The capture time is read off the user-interface thread and filled in after.
        QTRY_VERIFY(!f.info_label()->full_text().contains(QStringLiteral("読み取り中")));
        const QStringList lines = f.info_label()->full_text().split(u'\n');
        QCOMPARE(lines.size(), 2);
        // The first line shows position and total, the original name, and the pending new name.
        QCOMPARE(lines[0], QStringLiteral("2 / 2   [元] 2.jpg  →  新.jpg"));
        QVERIFY(lines[1].startsWith(QStringLiteral("撮影日時: ")));
        QVERIFY(QRegularExpression(QStringLiteral(R"(^撮影日時: \d{4}/\d\d/\d\d \d\d:\d\d:\d\d$)"))
                    .match(lines[1])
                    .hasMatch());
        QCOMPARE(f.rename_edit()->text(), QStringLiteral("新"));
        // The picture too is read off that thread.
        QTRY_VERIFY(f.preview()->has_image());
        f.cursor("F");
        // On a folder row the rename field is disabled and the info label shows only the bracketed
        // name.
        QVERIFY(!f.rename_edit()->isEnabled());
        QCOMPARE(f.info_label()->full_text(), QStringLiteral("[F]  フォルダ"));
    }

    // Everything the tab does before a commit leaves the photo files as they are.
    void a_session_of_operations_changes_no_photo_file() {
        Fixture f;
        for (const char* name :
             {"A/1.jpg", "A/2.jpg", "A/3.jpg", "A/4.JPG", "B/x.jpeg", "top.jpg"}) {
            f.photo(QString::fromUtf8(name));
        }
        // Snapshot of the sandbox files keyed by path with their bytes, compared as a whole after
        // discarding.
        const QMap<QString, QByteArray> before = f.files();
        f.open(QStringLiteral("A"));
        f.rename(QStringLiteral("1.jpg"), QStringLiteral("one"));
        f.toggle_mark(QStringLiteral("2.jpg"));
        f.toggle_mark(QStringLiteral("3.jpg"));
        {
            // Numbers the two marked photos from the base name typed into the sequential dialog.
            ModalAnswer answer([](QWidget* dialog) {
                auto* d = qobject_cast<renamer::SequentialDialog*>(dialog);
                d->base_edit->setText(QStringLiteral("測点"));
                d->accept();
            });
            f.trigger("act_sequential");
            QVERIFY(answer.answered());
        }
        f.delete_row(QStringLiteral("4.JPG"));
        f.move(QStringLiteral("1.jpg"), f.path("B"));
        {
            // Creating a folder is the one operation here that touches the disk at once, as the
            // final check shows.
            ModalAnswer answer(type_text(QStringLiteral("新しい")));
            f.trigger("act_new_folder");
        }
        f.go_up();
        f.enter(QStringLiteral("B"));
        f.rename(QStringLiteral("x.jpeg"), QStringLiteral("y"));
        {
            ModalAnswer answer(click_button(QStringLiteral("Yes")));
            f.trigger("act_discard");
            f.settle();
            // Five entries over A and B: 1.jpg (renamed, then moved), 2.jpg and 3.jpg (numbered),
            // 4.JPG (deleted) and x.jpeg (renamed).
            QCOMPARE(answer.text(),
                     QStringLiteral("未書き込みの変更 5 件(2 フォルダ分) をすべて破棄しますか？"));
        }
        QVERIFY(f.status().startsWith(QStringLiteral("変更を破棄しました(5 件(2 フォルダ分))   ")));
        QCOMPARE(f.window->pending_count(), 0);
        const QMap<QString, QByteArray> after = f.files();
        QCOMPARE(after.keys(), before.keys());
        // Same paths and same bytes: neither a rename, a move nor a delete reached any photo.
        QVERIFY(after == before);
        // The folder created during the session stays after the discard.
        QVERIFY(QFileInfo(f.path("A/新しい")).isDir());
    }
};

// QTEST_MAIN runs each private slot of TestRenameList as a test case; the .moc include is needed
// because the Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(TestRenameList)
#include "tst_rename_list.moc"
