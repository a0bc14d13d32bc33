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
        QTest::newRow("forbidden and blank") << "測点 No.1?"
                                             << "測点No.1";
        QTest::newRow("dots at the ends") << "..abc.."
                                          << "abc";
        QTest::newRow("ideographic space, tab") << "a\u3000b\tc\r\nd"
                                                << "abcd";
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

    void sanitize_dirname_keeps_inner_blanks() {
        QCOMPARE(renamer::sanitize_dirname(QStringLiteral("  .現場 A?.  ")),
                 QStringLiteral("現場 A"));
        QCOMPARE(renamer::sanitize_dirname(QStringLiteral(" . .. ")), QString());
    }

    void dup_suffix_styles() {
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
        QCOMPARE(f.texts(), (QStringList{"[A]  4 枚", "[B]  2 枚"}));
        f.window->enter_folder(f.path("A"));
        f.settle();
        QCOMPARE(f.rows(), (QStringList{"..", "1.jpg", "2.jpg", "3.jpg", "4.jpg"}));

        f.window->_set_pending(f.row("1.jpg"), QStringLiteral("測点1"));
        f.cursor("2.jpg");
        f.window->delete_selected();
        f.window->_assign_move({f.row("3.jpg")}, f.path("B"));
        f.window->toggle_mark_row(f.row_of("4.jpg"));
        QCOMPARE(f.window->_pending_count(), 3);

        f.window->go_up();
        f.settle();
        QCOMPARE(f.current_name(), QStringLiteral("A"));
        f.window->enter_folder(f.path("B"));
        f.settle();
        // The incoming photo sorts by its on-disk name among B's own photos.
        QCOMPARE(f.rows(), (QStringList{"..", "2.jpg", "3.jpg", "4.jpg"}));
        QCOMPARE(f.row("3.jpg")->text(), QStringLiteral("3.jpg  (移動予定)"));
        QCOMPARE(renamer::row_path(f.row("3.jpg")), f.path("A/3.jpg"));
        QCOMPARE(f.row("3.jpg")->foreground().color(), QColor(renamer::PENDING_COLOR));

        f.window->go_up();
        f.settle();
        f.window->enter_folder(f.path("A"));
        f.settle();
        QCOMPARE(f.rows(), (QStringList{"..", "1.jpg", "[2.jpg]", "[3.jpg]", "4.jpg"}));
        QCOMPARE(f.row("1.jpg")->text(), QStringLiteral("測点1.jpg"));
        QCOMPARE(f.row("1.jpg")->foreground().color(), QColor(renamer::PENDING_COLOR));
        QVERIFY(!f.row("4.jpg")->foreground().style());  // plain photo: the list's colour
        QVERIFY(f.marked().isEmpty());                   // marks do not survive a listing
        QCOMPARE(f.window->_pending_count(), 3);
    }

    void empty_name_cancels_a_rename_and_case_alone_is_one() {
        Fixture f;
        f.photo(QStringLiteral("IMG_0001.JPG"));
        f.open();
        QListWidgetItem* item = f.row("IMG_0001.JPG");
        QCOMPARE(f.window->ext_label->text(), QStringLiteral(".JPG"));

        f.window->_set_pending(item, QStringLiteral("img_0001"));
        QVERIFY(renamer::is_renamed(item));
        QCOMPARE(item->text(), QStringLiteral("img_0001.JPG"));
        QCOMPARE(f.window->_pending_count(), 1);
        const renamer::PendingEntry* entry =
            f.window->session().pending().find(renamer::_pending_key(f.path("IMG_0001.JPG")));
        QVERIFY(entry);
        QCOMPARE(entry->stem, QStringLiteral("img_0001"));
        QCOMPARE(entry->orig_stem, QStringLiteral("IMG_0001"));
        QCOMPARE(entry->ext, QStringLiteral(".JPG"));

        f.window->_set_pending(item, QStringLiteral("IMG_0001"));
        QCOMPARE(f.window->_pending_count(), 0);

        f.window->_set_pending(item, QStringLiteral("X"));
        f.window->_set_pending(item, QStringLiteral(" ?.. \u3000"));
        QCOMPARE(renamer::proposed_stem(item), QStringLiteral("IMG_0001"));
        QCOMPARE(f.window->_pending_count(), 0);
    }

    void status_line_counts_folders() {
        Fixture f;
        for (const char* name : {"A/1.jpg", "A/2.jpg", "B/5.jpg"}) {
            f.photo(QString::fromUtf8(name));
        }
        f.open(QStringLiteral("A"));
        QCOMPARE(f.status(), f.path("A") + QStringLiteral("  (写真 2 件)  ／ 変更なし"));
        f.window->_set_pending(f.row("1.jpg"), QStringLiteral("x"));
        f.window->_set_pending(f.row("2.jpg"), QStringLiteral("y"));
        f.window->_update_status(QStringLiteral("done"));
        QCOMPARE(f.status(), QStringLiteral("done   ") + f.path("A") +
                                 QStringLiteral("  (写真 2 件)  ／ 未書き込み 2 件"));
        f.show(QStringLiteral("B"));
        f.window->_set_pending(f.row("5.jpg"), QStringLiteral("z"));
        f.window->_update_status();
        QCOMPARE(f.status(),
                 f.path("B") + QStringLiteral("  (写真 1 件)  ／ 未書き込み 3 件(2 フォルダ分)"));
    }

    void empty_folders() {
        Fixture f;
        f.folder(QStringLiteral("sub"));
        f.open();
        QCOMPARE(f.rows(), QStringList{"sub"});
        f.window->enter_folder(f.path("sub"));
        f.settle();
        QCOMPARE(f.rows(), QStringList{".."});
        QCOMPARE(f.window->info_label->full_text(), QStringLiteral("[..]  ひとつ上の階層へ戻る"));

        Fixture empty;
        empty.open();
        QCOMPARE(empty.list()->count(), 0);
        QCOMPARE(empty.window->info_label->full_text(), QStringLiteral("このフォルダは空です"));
        QCOMPARE(empty.window->preview->text(), QStringLiteral("画像がありません"));
    }

    void history_is_remembered_newest_first_and_cut() {
        Fixture f;
        for (int i = 0; i < 35; ++i) {
            f.window->_remember(QStringLiteral("dir_history"), QStringLiteral("d%1").arg(i));
        }
        f.window->_remember(QStringLiteral("dir_history"), QStringLiteral("  d20 "));
        f.window->_remember(QStringLiteral("dir_history"), QStringLiteral("   "));
        QCOMPARE(f.settings.dir_history().size(), settings_store::HISTORY_MAX);
        QCOMPARE(f.settings.dir_history().first(), QStringLiteral("d20"));
        QCOMPARE(f.settings.dir_history().at(1), QStringLiteral("d34"));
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
        const auto set =
            std::chrono::floor<std::chrono::seconds>(when) + std::chrono::microseconds(123456);
        fs::last_write_time(fs::path(p.toStdString()), set);
#endif
        const renamer::LocalDateTime dt = renamer::capture_time_or_latest(p);
        QCOMPARE(dt.microsecond(), 123456);
        QCOMPARE(dt.iso_text().right(7), QStringLiteral(".123456"));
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
        f.window->_set_pending(f.row("2.jpg"), QStringLiteral("新"));
        f.cursor("2.jpg");
        // The capture time is read off the user-interface thread and filled in after.
        QTRY_VERIFY(!f.window->info_label->full_text().contains(QStringLiteral("読み取り中")));
        const QStringList lines = f.window->info_label->full_text().split(u'\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("2 / 2   [元] 2.jpg  →  新.jpg"));
        QVERIFY(lines[1].startsWith(QStringLiteral("撮影日時: ")));
        QVERIFY(QRegularExpression(QStringLiteral(R"(^撮影日時: \d{4}/\d\d/\d\d \d\d:\d\d:\d\d$)"))
                    .match(lines[1])
                    .hasMatch());
        QCOMPARE(f.window->rename_edit->text(), QStringLiteral("新"));
        // The picture too is read off that thread.
        QTRY_VERIFY(f.window->preview->has_image());
        f.cursor("F");
        QVERIFY(!f.window->rename_edit->isEnabled());
        QCOMPARE(f.window->info_label->full_text(), QStringLiteral("[F]  フォルダ"));
    }

    // Everything the tab does before a commit leaves the photo files as they are.
    void a_session_of_operations_changes_no_photo_file() {
        Fixture f;
        for (const char* name :
             {"A/1.jpg", "A/2.jpg", "A/3.jpg", "A/4.JPG", "B/x.jpeg", "top.jpg"}) {
            f.photo(QString::fromUtf8(name));
        }
        const QMap<QString, QByteArray> before = f.files();
        f.open(QStringLiteral("A"));
        f.window->_set_pending(f.row("1.jpg"), QStringLiteral("one"));
        f.window->toggle_mark_row(f.row_of("2.jpg"));
        f.window->toggle_mark_row(f.row_of("3.jpg"));
        {
            ModalAnswer answer([](QWidget* dialog) {
                auto* d = qobject_cast<renamer::SequentialDialog*>(dialog);
                d->base_edit->setText(QStringLiteral("測点"));
                d->accept();
            });
            f.window->set_sequential();
            QVERIFY(answer.answered());
        }
        f.cursor("4.JPG");
        f.window->delete_selected();
        f.window->_assign_move({f.row("1.jpg")}, f.path("B"));
        {
            ModalAnswer answer(type_text(QStringLiteral("新しい")));
            f.window->create_folder();
        }
        f.window->go_up();
        f.settle();
        f.window->enter_folder(f.path("B"));
        f.settle();
        f.window->_set_pending(f.row("x.jpeg"), QStringLiteral("y"));
        {
            ModalAnswer answer(click_button(QStringLiteral("Yes")));
            f.window->reset_pending();
            f.settle();
            QCOMPARE(answer.text(),
                     QStringLiteral("未書き込みの変更 5 件(2 フォルダ分) をすべて破棄しますか？"));
        }
        QVERIFY(f.status().startsWith(QStringLiteral("変更を破棄しました(5 件(2 フォルダ分))   ")));
        QCOMPARE(f.window->_pending_count(), 0);
        const QMap<QString, QByteArray> after = f.files();
        QCOMPARE(after.keys(), before.keys());
        QVERIFY(after == before);
        QVERIFY(QFileInfo(f.path("A/新しい")).isDir());
    }
};

QTEST_MAIN(TestRenameList)
#include "tst_rename_list.moc"
