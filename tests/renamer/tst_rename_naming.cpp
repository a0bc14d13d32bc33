/*
 * Tests the rename window's naming actions through the list fixture: sequential numbering, batch
 * replace, copy from above, the name field's keys, the rename key's choice between one photo and a
 * batch, discarding pending changes, and the duplicate-name settings dialog. Each test builds a
 * tree, opens it, drives the window by action name, key or button, and answers modal dialogs
 * through ModalAnswer callbacks. It then checks the proposed stems, the marks, the status line and
 * the stored settings. proposed() reads only visible file rows, so folder rows and deleted photos
 * never appear in the expected lists.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSpinBox>
#include <QtTest>
#include <optional>

#include "base/write_replacing.h"
#include "list_fixture.h"
#include "renamer/name_sanitize.h"
#include "renamer/naming_dialogs.h"
#include "settings_store/rename_keys.h"

using namespace list_test;
using namespace test_support;

namespace {

// A top folder with a sub-folder and photos 1..5.
void make_tree(Fixture& f) {
    // The folder and photos are created before open(), so the first listing already holds "sub"
    // and 1.jpg to 5.jpg.
    f.folder(QStringLiteral("sub"));
    for (int i = 1; i <= 5; ++i) {
        f.photo(QStringLiteral("%1.jpg").arg(i));
    }
    f.open();
}

// Skips hidden rows and rows that are not files. After make_tree this yields the five photo stems
// in list order, and fewer once a photo is deleted.
QStringList proposed(const Fixture& f) {
    QStringList out;
    for (int r = 0; r < f.count(); ++r) {
        if (!f.list()->isRowHidden(r) &&
            f.data(r, renamer::KIND_ROLE).toString() == QLatin1String(renamer::KIND_FILE)) {
            out.append(f.data(r, renamer::STEM_ROLE).toString());
        }
    }
    return out;
}

}  // namespace

class TestRenameNaming : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void sequential_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("pad");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("padded") << "測点No" << 1 << 2
                                << QStringList{"測点No01", "測点No02", "測点No03"};
        // "longer than pad" shows that padding never cuts a number: start 100 with pad 2 gives
        // "100". "blanks removed" shows the space in the base being dropped from the names.
        QTest::newRow("no base") << "" << 1 << 1 << QStringList{"1", "2", "3"};
        QTest::newRow("longer than pad") << "" << 100 << 2 << QStringList{"100", "101", "102"};
        QTest::newRow("blanks removed")
            << "測点 No" << 1 << 1 << QStringList{"測点No1", "測点No2", "測点No3"};
    }
    void sequential() {
        QFETCH(QString, base);
        QFETCH(int, start);
        QFETCH(int, pad);
        QFETCH(QStringList, names);
        Fixture f;
        make_tree(f);
        for (const char* name : {"2.jpg", "3.jpg", "5.jpg"}) {
            f.toggle_mark(QString::fromLatin1(name));
        }
        QString example;
        // The callback runs while the dialog is modal. The example text is read after the three
        // fields are set, so it shows what those values produce.
        ModalAnswer answer([&](QWidget* dialog) {
            auto* d = qobject_cast<renamer::SequentialDialog*>(dialog);
            d->base_edit->setText(base);
            d->start_spin->setValue(start);
            d->pad_spin->setValue(pad);
            example = d->example->text();
            d->accept();
        });
        f.trigger("act_sequential");
        QCOMPARE(answer.title(), QStringLiteral("連番で設定"));
        // The example keeps the base exactly as typed and adds the numbered tail. For "測点 No" with
        // start 1 and pad 1, the sanitized base "測点No" is 4 characters long, "測点No1".mid(4) is
        // "1", and the example is "測点 No1.jpg".
        QCOMPARE(example, base + names.first().mid(renamer::sanitize_filename(base).size()) +
                              QStringLiteral(".jpg"));
        QCOMPARE(proposed(f), (QStringList{"1", names[0], names[1], "4", names[2]}));
        QVERIFY(f.marked().isEmpty());
        QVERIFY(f.status().startsWith(QStringLiteral("連番を設定: 3 件   ")));
    }

    void replace_data() {
        QTest::addColumn<QString>("newname");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("repl");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QStringList>("names");
        const QStringList before{"No1_No", "AとNo", "X"};
        QTest::newRow("new name only") << "測点"
                                       << ""
                                       << ""
                                       << ""
                                       << "" << QStringList{"測点", "測点", "測点"};
        QTest::newRow("search and replace") << ""
                                            << "No"
                                            << "番号"
                                            << ""
                                            << "" << QStringList{"番号1_番号", "Aと番号", "X"};
        // An empty search with a replacement makes the replacement the whole name. In the next row
        // the new name is set first and the search then runs inside it, so "No9No" becomes "#9#".
        QTest::newRow("replacement alone is the name") << ""
                                                       << ""
                                                       << "Z"
                                                       << ""
                                                       << "" << QStringList{"Z", "Z", "Z"};
        QTest::newRow("replace inside the new name") << "No9No"
                                                     << "No"
                                                     << "#"
                                                     << ""
                                                     << "" << QStringList{"#9#", "#9#", "#9#"};
        QTest::newRow("prefix and suffix")
            << ""
            << ""
            << ""
            << "前_"
            << "_後" << QStringList{"前_No1_No_後", "前_AとNo_後", "前_X_後"};
        QTest::newRow("every field empty") << ""
                                           << ""
                                           << ""
                                           << ""
                                           << "" << before;
        QTest::newRow("case-sensitive search") << ""
                                               << "no"
                                               << "?"
                                               << ""
                                               << "" << before;
    }
    void replace() {
        QFETCH(QString, newname);
        QFETCH(QString, find);
        QFETCH(QString, repl);
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        QFETCH(QStringList, names);
        Fixture f;
        for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) {
            f.photo(QString::fromLatin1(name));
        }
        f.open();
        f.rename(QStringLiteral("1.jpg"), QStringLiteral("No1_No"));
        f.rename(QStringLiteral("2.jpg"), QStringLiteral("AとNo"));
        f.rename(QStringLiteral("3.jpg"), QStringLiteral("X"));
        // The A key comes before the action, and the status must then count 3 changes, so the
        // replace reaches all three photos.
        f.key(Qt::Key_A);
        ModalAnswer answer([&](QWidget* dialog) {
            auto* d = qobject_cast<renamer::ReplaceDialog*>(dialog);
            d->name_combo->setEditText(newname);
            d->find_combo->setEditText(find);
            d->repl_combo->setEditText(repl);
            d->prefix_edit->setText(prefix);
            d->suffix_edit->setText(suffix);
            d->accept();
        });
        f.trigger("act_replace");
        QCOMPARE(answer.title(), QStringLiteral("一括変換(条件指定)"));
        QCOMPARE(proposed(f), names);
        QVERIFY(f.status().startsWith(QStringLiteral("一括変換: 3 件   ")));
    }

    void replace_dialog_entries_and_history() {
        Fixture f;
        make_tree(f);
        f.settings.set_words({QStringLiteral("安全"), QStringLiteral("測点No")});
        f.settings.set_name_history({QStringLiteral("測点No")});
        f.cursor(QStringLiteral("1.jpg"));
        QStringList entries;
        ModalAnswer answer([&](QWidget* dialog) {
            auto* d = qobject_cast<renamer::ReplaceDialog*>(dialog);
            for (int i = 0; i < d->name_combo->count(); ++i) {
                entries.append(d->name_combo->itemText(i));
            }
            d->name_combo->setEditText(QStringLiteral(" 新名 "));
            d->keep_box->setChecked(true);
            d->accept();
        });
        f.trigger("act_replace");
        QCOMPARE(entries, (QStringList{"", "測点No", "安全"}));
        QCOMPARE(f.settings.name_history(), (QStringList{"新名", "測点No"}));
        QCOMPARE(f.proposed_stem(QStringLiteral("1.jpg")), QStringLiteral("新名"));
    }

    void copy_from_above() {
        Fixture f;
        make_tree(f);
        f.rename(QStringLiteral("1.jpg"), QStringLiteral("測点No1"));
        // 2.jpg is hidden once deleted, so copying onto 3.jpg passes over it and takes 1.jpg's
        // stem.
        f.delete_row(QStringLiteral("2.jpg"));  // hidden photos are passed over
        f.cursor(QStringLiteral("3.jpg"));
        f.trigger("act_copy_above");
        QCOMPARE(f.proposed_stem(QStringLiteral("3.jpg")), QStringLiteral("測点No1"));
        QCOMPARE(f.current_name(), QStringLiteral("3.jpg"));
        // The rename field gets focus with the copied text selected, so typing replaces it and
        // Enter accepts it as it is.
        QCOMPARE(f.window->focusWidget(), f.rename_edit());
        QCOMPARE(f.rename_edit()->selectedText(), QStringLiteral("測点No1"));
        QVERIFY(f.status().startsWith(QStringLiteral(
            "上の名前をコピー: 測点No1(番号を直して Enter / そのまま Enter でも可)")));

        // With 4.jpg and 5.jpg marked, the copy takes the stem above the cursor, "三" from 3.jpg,
        // and gives it to both. Unlike sequential numbering, the marks stay.
        f.toggle_mark(QStringLiteral("4.jpg"));
        f.toggle_mark(QStringLiteral("5.jpg"));
        f.rename(QStringLiteral("3.jpg"), QStringLiteral("三"));
        f.trigger("act_copy_above");
        QCOMPARE(proposed(f), (QStringList{"測点No1", "三", "三", "三"}));
        QCOMPARE(f.marked(), (QStringList{"4.jpg", "5.jpg"}));
        QVERIFY(f.status().startsWith(QStringLiteral("上の名前をコピー: 三(マーク 2 件)")));

        f.key(Qt::Key_Escape);
        f.cursor(QStringLiteral("1.jpg"));  // only a folder row above
        f.trigger("act_copy_above");
        // 1.jpg has only the folder row above it, so nothing is copied and the status explains
        // why.
        QCOMPARE(f.status(), QStringLiteral("一番上の行には「上のファイル」がありません"));

        // One photo marked, the cursor on a folder row: the marked photo is the target.
        f.rename(QStringLiteral("4.jpg"), QStringLiteral("四"));
        f.toggle_mark(QStringLiteral("5.jpg"));
        f.cursor(QStringLiteral("sub"));
        f.trigger("act_copy_above");
        QCOMPARE(f.proposed_stem(QStringLiteral("5.jpg")), QStringLiteral("四"));
        QCOMPARE(f.current_name(), QStringLiteral("5.jpg"));
    }

    void name_field() {
        Fixture f;
        make_tree(f);
        f.cursor(QStringLiteral("1.jpg"));
        f.rename_edit()->setFocus();
        f.rename_edit()->setText(QStringLiteral("typed"));
        QTest::keyClick(f.rename_edit(), Qt::Key_Escape);
        // Escape drops the typed text, puts back the current stem "1", adds no pending change and
        // returns focus to the list.
        QCOMPARE(f.rename_edit()->text(), QStringLiteral("1"));
        QCOMPARE(f.window->pending_count(), 0);
        QCOMPARE(f.window->focusWidget(), f.list());

        // ↑ on the first photo applies, then wraps to the last visible row.
        f.toggle_mark(QStringLiteral("sub"));
        f.list()->set_cursor_row(f.row_of("sub"));
        f.list()->set_cursor_row(f.row_of("1.jpg"));
        f.rename_edit()->setFocus();
        f.rename_edit()->setText(QStringLiteral("first"));
        // Up in the field applies the typed stem to 1.jpg and then moves to the row above, the
        // folder. A further Up from the list on the first row wraps to the last visible row.
        QTest::keyClick(f.rename_edit(), Qt::Key_Up);
        QCOMPARE(f.proposed_stem(QStringLiteral("1.jpg")), QStringLiteral("first"));
        QCOMPARE(f.current_name(), QStringLiteral("sub"));
        QTest::keyClick(f.list(), Qt::Key_Up);
        QCOMPARE(f.current_name(), QStringLiteral("5.jpg"));

        f.rename_edit()->setFocus();
        f.rename_edit()->setText(QStringLiteral("last"));
        // Down on the last row applies "last" to 5.jpg and wraps to the first row, "sub".
        QTest::keyClick(f.rename_edit(), Qt::Key_Down);
        QCOMPARE(f.proposed_stem(QStringLiteral("5.jpg")), QStringLiteral("last"));
        QCOMPARE(f.current_name(), QStringLiteral("sub"));

        // Return applies; on a folder row "適用" does nothing.
        f.cursor(QStringLiteral("2.jpg"));
        f.rename_edit()->setText(QStringLiteral("two"));
        QTest::keyClick(f.rename_edit(), Qt::Key_Return);
        QCOMPARE(f.proposed_stem(QStringLiteral("2.jpg")), QStringLiteral("two"));
        f.cursor(QStringLiteral("sub"));
        // The count is taken first, so the click on the folder row must leave it unchanged.
        const int before = f.window->pending_count();
        f.apply_btn()->click();
        QCOMPARE(f.window->pending_count(), before);
    }

    void rename_action_chooses_the_photo_or_the_batch() {
        Fixture f;
        make_tree(f);
        // With a single photo marked and the cursor on a folder, R moves to that photo and focuses
        // the rename field. With two marked, R asks which batch method to use, and the test
        // cancels.
        f.toggle_mark(QStringLiteral("4.jpg"));
        f.cursor(QStringLiteral("sub"));
        f.key(Qt::Key_R);
        QCOMPARE(f.current_name(), QStringLiteral("4.jpg"));
        QCOMPARE(f.window->focusWidget(), f.rename_edit());

        f.toggle_mark(QStringLiteral("2.jpg"));
        ModalAnswer answer(click_button(QStringLiteral("キャンセル")));
        f.key(Qt::Key_R);
        QCOMPARE(answer.title(), QStringLiteral("一括リネーム"));
        QCOMPARE(answer.text(), QStringLiteral("マーク 2 件をどの方法でリネームしますか？"));
        QVERIFY(answer.buttons().contains(QStringLiteral("連番で設定")));
        QVERIFY(answer.buttons().contains(QStringLiteral("一括変換(置換)")));
    }

    void discard_names_the_folder_count_and_brings_rows_back() {
        Fixture f;
        f.photo(QStringLiteral("A/1.jpg"));
        f.photo(QStringLiteral("A/2.jpg"));
        f.photo(QStringLiteral("B/3.jpg"));
        f.open(QStringLiteral("B"));
        // The pending changes span two folders: a rename in B and a deletion in A. The question
        // must therefore read 2 changes over 2 folders.
        f.rename(QStringLiteral("3.jpg"), QStringLiteral("x"));
        f.show(QStringLiteral("A"));
        f.delete_row(QStringLiteral("1.jpg"));
        f.cursor(QStringLiteral("2.jpg"));
        {
            ModalAnswer no(click_button(QStringLiteral("No")));
            f.trigger("act_discard");
            f.settle();
            QCOMPARE(no.text(),
                     QStringLiteral("未書き込みの変更 2 件(2 フォルダ分) をすべて破棄しますか？"));
        }
        // Answering No keeps both changes.
        QCOMPARE(f.window->pending_count(), 2);
        {
            ModalAnswer yes(click_button(QStringLiteral("Yes")));
            f.trigger("act_discard");
            f.settle();
        }
        QCOMPARE(f.window->pending_count(), 0);
        // After Yes the deleted 1.jpg is listed again beside ".." and 2.jpg, and the cursor stays
        // on 2.jpg.
        QCOMPARE(f.rows(), (QStringList{"..", "1.jpg", "2.jpg"}));
        QCOMPARE(f.current_name(), QStringLiteral("2.jpg"));
        QVERIFY(f.status().startsWith(QStringLiteral("変更を破棄しました(2 件(2 フォルダ分))")));
        // Given only a short wait, this answer must go unanswered, since with nothing pending no
        // question is asked.
        ModalAnswer none(click_button(QStringLiteral("Yes")), 300);
        f.trigger("act_discard");  // nothing pending: no question
        QVERIFY(!none.answered());
    }

    void settings_dialog() {
        Fixture f;
        QString example;
        ModalAnswer answer([&](QWidget* dialog) {
            auto* d = qobject_cast<renamer::DupSettingsDialog*>(dialog);
            example = d->example->text();
            // Style index 2 is stored as "paren_space". The word list is trimmed, blank lines are
            // dropped, and the repeated "測点No" is kept once, giving 測点No, 安全. The example read
            // before these changes shows the default suffix style.
            d->style_combo->setCurrentIndex(2);
            d->start_spin->setValue(1);
            d->words_edit->setPlainText(QStringLiteral(" 測点No \n\n安全\n測点No\n"));
            d->accept();
        });
        f.settings_btn()->click();
        QCOMPARE(example, QStringLiteral("測点No1.jpg, 測点No1_2.jpg, 測点No1_3.jpg"));
        QCOMPARE(f.settings.dup_style(), QStringLiteral("paren_space"));
        QCOMPARE(f.settings.dup_start(), 1);
        QCOMPARE(f.settings.words(), (QStringList{"測点No", "安全"}));
        QSettings stored(f.sandbox.settings_file(), QSettings::IniFormat);
        QCOMPARE(settings_store::read_dup_style(stored), QStringLiteral("paren_space"));
        QCOMPARE(settings_store::read_dup_start(stored), 1);
        QCOMPARE(settings_store::read_list(stored, QStringLiteral("words")), f.settings.words());
        QVERIFY(f.status().startsWith(QStringLiteral("設定を保存しました")));

        // A save that fails on a full disk is told, never reported as saved.
        QFile file(f.sandbox.settings_file());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        // The box is optional because the error box's answer has to be set up inside the dialog
        // callback, just before accept() starts the save that fails.
        std::optional<ModalAnswer> box;
        ModalAnswer failing([&](QWidget* dialog) {
            auto* d = qobject_cast<renamer::DupSettingsDialog*>(dialog);
            d->start_spin->setValue(3);
            box.emplace(test_support::reject_dialog());
            d->accept();
        });
        // A settings save still running in the background would take the failure.
        f.settings.wait_for_saves();
        // The fault is armed just before the click and disarmed right after, so only this save
        // sees it.
        base::set_write_fault(1);
        f.settings_btn()->click();
        base::set_write_fault(0);
        QVERIFY(box && box->answered());
        QCOMPARE(box->title(), QStringLiteral("設定"));
        QVERIFY2(box->text().contains(QStringLiteral("ディスクの空き容量が足りません")),
                 qPrintable(box->text()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The failed save must leave the settings file byte for byte as it was.
        QCOMPARE(file.readAll(), before);
        file.close();
        QVERIFY(f.status().startsWith(QStringLiteral("設定を保存できませんでした")));
        QCOMPARE(f.settings.dup_start(), 3);  // in effect for this run all the same

        // Out-of-range inputs are clamped: an unknown style falls back to index 0 and a start of
        // 500 becomes 99. With style 2 the example then numbers "(99)" and "(100)".
        renamer::DupSettingsDialog clamped(QStringLiteral("unknown"), 500, {});
        QCOMPARE(clamped.style_combo->currentIndex(), 0);
        QCOMPARE(clamped.start_spin->value(), 99);
        clamped.style_combo->setCurrentIndex(2);
        QCOMPARE(clamped.example->text(),
                 QStringLiteral("測点No1.jpg, 測点No1 (99).jpg, 測点No1 (100).jpg"));
    }
};

QTEST_MAIN(TestRenameNaming)
#include "tst_rename_naming.moc"
