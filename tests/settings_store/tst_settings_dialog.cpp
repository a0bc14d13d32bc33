/*
 * Drives the settings dialog over a sandboxed INI file seeded with chosen keys, checking that its
 * controls open on the stored values, that samples, notes and enabled states follow each choice at
 * once, and what reaches the file on OK, on Cancel and when the write fails. Opened seeds the file
 * through its own QSettings before a Settings is built, so the dialog starts from exactly what the
 * test wrote, and file_contents reads the file back through another reader. Most tests set
 * controls directly, then call accept() or click Cancel, and compare the Settings getters or the
 * file's keys.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <memory>

#include "base/write_replacing.h"
#include "core/photos.h"
#include "core/template_layout.h"
#include "settings_store/settings.h"
#include "settings_store/settings_dialog.h"
#include "support/modal_answer.h"
#include "support/settings_sandbox.h"

using settings_store::Settings;
using settings_store::SettingsDialog;

namespace {

// A dialog over a fresh settings file holding `stored` (key → value).
struct Opened {
    // Declared first, so it is built before and destroyed after the Settings and dialog that read
    // and write its file.
    test_support::SettingsSandbox sandbox;
    std::unique_ptr<Settings> settings;
    // Destroyed before settings, which it was built over by reference, because members go in
    // reverse declaration order.
    std::unique_ptr<SettingsDialog> dialog;

    explicit Opened(const QVariantMap& stored = {}) {
        {
            // The inner scope destroys this QSettings, which flushes the seeded keys to disk
            // before Settings opens the same file.
            QSettings file(sandbox.settings_file(), QSettings::IniFormat);
            for (auto it = stored.begin(); it != stored.end(); ++it) {
                file.setValue(it.key(), it.value());
            }
        }
        // Built only after the seed is on disk, so it loads the seeded keys.
        settings = std::make_unique<Settings>();
        dialog = std::make_unique<SettingsDialog>(*settings);
    }

    // What the file holds once written, read by an independent reader.
    QVariantMap file_contents() {
        // Flushes any change the Settings still holds, so the independent read below sees it.
        settings->sync();
        QSettings file(sandbox.settings_file(), QSettings::IniFormat);
        QVariantMap values;
        for (const QString& key : file.allKeys()) {
            values.insert(key, file.value(key));
        }
        return values;
    }
};

// Selects the item whose data equals `data`, failing the test with that value when no item carries
// it; QVERIFY2 returns from this helper only, so the caller goes on after recording the failure.
void choose(QComboBox* combo, const QVariant& data) {
    const int index = combo->findData(data);
    QVERIFY2(index >= 0, qPrintable(data.toString()));
    combo->setCurrentIndex(index);
}

}  // namespace

class TestSettingsDialog : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void date_sample_follows_the_choices_data();
    void date_sample_follows_the_choices();
    void empty_stored_prefix_opens_empty();
    void quality_controls_only_for_embedding_data();
    void quality_controls_only_for_embedding();
    void stored_max_px_shows_its_choice();
    void default_form_list_comes_from_the_template();
    void unreadable_template_offers_two_and_three();
    void strip_dup_sample_follows_the_check();
    void cancel_stores_nothing();
    void ok_stores_every_key();
    void ok_on_a_full_disk_says_so_and_keeps_the_file();
    void path_label_names_the_settings_file();
};

// An empty prefix leaves the combo as opened on a fresh file, which is the empty prefix; each
// sample is SAMPLE_DATETIME rendered with the row's choices.
void TestSettingsDialog::date_sample_follows_the_choices_data() {
    QTest::addColumn<QString>("prefix");  // empty: left as opened
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("sample");
    QTest::newRow("defaults") << ""
                              << "slash"
                              << "hms"
                              << "2026/7/24 11:25:00";
    QTest::newRow("listed prefix, wareki") << "撮影日時："
                                           << "wareki"
                                           << "hms"
                                           << "撮影日時：令和8年7月24日 11:25:00";
    QTest::newRow("no time") << ""
                             << "kanji"
                             << "none"
                             << "2026年7月24日";
    // Typed rather than picked, so its leading and trailing blanks appear in the sample and in the
    // stored prefix unchanged.
    QTest::newRow("typed prefix kept as typed") << " 現場 "
                                                << "slash0"
                                                << "hm_kanji"
                                                << " 現場 2026/07/24 11時25分";
}

void TestSettingsDialog::date_sample_follows_the_choices() {
    QFETCH(QString, prefix);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, sample);
    Opened opened;
    SettingsDialog& d = *opened.dialog;
    // A listed prefix found above index 0 is picked from the list; anything else non-empty is
    // typed after clearing the edit, and an empty prefix touches nothing.
    if (const int listed = d.prefix_combo->findData(prefix); listed > 0) {
        d.prefix_combo->setCurrentIndex(listed);
    } else if (!prefix.isEmpty()) {
        d.prefix_combo->lineEdit()->clear();
        d.prefix_combo->lineEdit()->insert(prefix);
    }
    choose(d.date_combo, date);
    choose(d.time_combo, time);
    // The sample updates as the combos change, before any accept().
    QCOMPARE(d.date_sample->text(), sample);

    // After accept() the stored date format renders SAMPLE_DATETIME to the same text the dialog
    // previewed, so preview and stored format cannot drift apart.
    d.accept();
    QCOMPARE(opened.settings->date_prefix(), prefix);
    QCOMPARE(opened.settings->date_format().format(settings_store::SAMPLE_DATETIME), sample);
}

void TestSettingsDialog::empty_stored_prefix_opens_empty() {
    // A stored empty prefix opens with empty edit text, although the first list entry shows its
    // own label.
    Opened opened({{"date_prefix", ""}});
    QCOMPARE(opened.dialog->prefix_combo->currentText(), QString());
    QCOMPARE(opened.dialog->prefix_combo->itemText(0), QStringLiteral("(付けない)"));
    QCOMPARE(opened.dialog->chosen_prefix(), QString());

    // Choosing "(付けない)" from the list after typing gives the empty prefix again.
    opened.dialog->prefix_combo->lineEdit()->insert(QStringLiteral("写真："));
    QCOMPARE(opened.dialog->chosen_prefix(), QStringLiteral("写真："));
    // Going through index 1 makes a real index change; setting index 0 while already on 0 would
    // change nothing and leave the typed text in place.
    opened.dialog->prefix_combo->setCurrentIndex(1);
    opened.dialog->prefix_combo->setCurrentIndex(0);
    QCOMPARE(opened.dialog->prefix_combo->currentText(), QStringLiteral("(付けない)"));
    QCOMPARE(opened.dialog->chosen_prefix(), QString());
    // With the prefix back to empty, the sample is the same as the defaults row's.
    QCOMPARE(opened.dialog->date_sample->text(), QStringLiteral("2026/7/24 11:25:00"));
}

// One row per quality, pairing PX_CHOICES[i] with PX_NOTES[i]; the two arrays are read in parallel
// and the combo lists them in the same order.
void TestSettingsDialog::quality_controls_only_for_embedding_data() {
    QTest::addColumn<int>("px");
    QTest::addColumn<QString>("note");
    for (std::size_t i = 0; i < settings_store::PX_CHOICES.size(); ++i) {
        QTest::addRow("%d", settings_store::PX_CHOICES[i])
            << settings_store::PX_CHOICES[i] << QString::fromUtf8(settings_store::PX_NOTES[i]);
    }
}

void TestSettingsDialog::quality_controls_only_for_embedding() {
    QFETCH(int, px);
    QFETCH(QString, note);
    // Link mode with each stored quality in turn.
    Opened opened({{"image_mode", "link"}, {"max_px", px}});
    SettingsDialog& d = *opened.dialog;
    QVERIFY(d.rb_link->isChecked());
    QVERIFY(d.rb_embed->isEnabled());
    // In link mode the quality label, combo and note are all disabled, while the embed radio stays
    // enabled so the user can switch.
    for (QWidget* w : {static_cast<QWidget*>(d.px_label), static_cast<QWidget*>(d.px_combo),
                       static_cast<QWidget*>(d.px_note)}) {
        QVERIFY(!w->isEnabled());
    }
    QCOMPARE(d.px_note->text(),
             QStringLiteral("リンク貼り付けは元の写真をそのまま使うので、画質は選べません"));
    // The stored quality is still selected even while the combo is greyed.
    QCOMPARE(d.px_combo->currentData().toInt(), px);

    d.rb_embed->click();
    QVERIFY(d.px_label->isEnabled() && d.px_combo->isEnabled() && d.px_note->isEnabled());
    QCOMPARE(d.px_note->text(), note);

    // Another quality shows its own note; going back to links greys it all again.
    const int other = (d.px_combo->currentIndex() + 1) % d.px_combo->count();
    d.px_combo->setCurrentIndex(other);
    QCOMPARE(d.px_note->text(),
             QString::fromUtf8(settings_store::PX_NOTES[static_cast<std::size_t>(other)]));
    // Going back to links replaces the quality note with the link sentence again.
    d.rb_link->click();
    QVERIFY(!d.px_combo->isEnabled());
    QVERIFY(d.px_note->text().startsWith(QStringLiteral("リンク貼り付けは")));

    // The quality is kept even for links.
    d.accept();
    // The mode stored is link, yet max_px is the quality picked while embedding.
    QCOMPARE(opened.settings->image_mode(), QStringLiteral("link"));
    QCOMPARE(opened.settings->max_px(),
             settings_store::PX_CHOICES[static_cast<std::size_t>(other)]);
}

void TestSettingsDialog::stored_max_px_shows_its_choice() {
    // A stored 1000 opens on the 1600 entry, whose note is PX_NOTES[2], so that entry sits at
    // index 2.
    Opened opened({{"image_mode", "embed"}, {"max_px", 1000}});
    QVERIFY(opened.dialog->rb_embed->isChecked());
    QCOMPARE(opened.dialog->px_combo->currentData().toInt(), 1600);
    QCOMPARE(opened.dialog->px_combo->currentText(), QStringLiteral("1600px （詳細版）"));
    QCOMPARE(opened.dialog->px_note->text(), QString::fromUtf8(settings_store::PX_NOTES[2]));
}

void TestSettingsDialog::default_form_list_comes_from_the_template() {
    // The check below makes sure 99 is not among the template's kinds, so the stored value is one
    // the combo cannot show.
    Opened opened({{"default_kind", 99}});
    const std::vector<int> kinds =
        photobook_core::available_kinds(opened.settings->template_path());
    QVERIFY(kinds.size() >= 2);
    QVERIFY(std::find(kinds.begin(), kinds.end(), 99) == kinds.end());
    QComboBox* combo = opened.dialog->kind_combo;
    // The combo lists exactly the template's kinds, in the same order, with kind_label as each
    // text.
    QCOMPARE(combo->count(), static_cast<int>(kinds.size()));
    for (int i = 0; i < combo->count(); ++i) {
        QCOMPARE(combo->itemData(i).toInt(), kinds[static_cast<std::size_t>(i)]);
        QCOMPARE(combo->itemText(i),
                 photobook_core::kind_label(kinds[static_cast<std::size_t>(i)]));
    }
    // A form the template lacks shows the first one, which OK then stores.
    QCOMPARE(combo->currentIndex(), 0);
    opened.dialog->accept();
    QCOMPARE(opened.settings->default_kind(), kinds.front());

    // The last kind is used so that a correct selection cannot be mistaken for the fallback to
    // index 0.
    Opened known({{"default_kind", kinds.back()}});
    QCOMPARE(known.dialog->kind_combo->currentData().toInt(), kinds.back());
}

// offered_kinds falls back to {2, 3} both when the template is missing and when the file exists
// but is no workbook.
void TestSettingsDialog::unreadable_template_offers_two_and_three() {
    test_support::SettingsSandbox sandbox;
    const QString missing = sandbox.path(QStringLiteral("無い.xlsx"));
    QCOMPARE(settings_store::offered_kinds(missing), (std::vector<int>{2, 3}));
    const QString broken = sandbox.path(QStringLiteral("壊れた.xlsx"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a workbook");
    file.close();
    QCOMPARE(settings_store::offered_kinds(broken), (std::vector<int>{2, 3}));
}

void TestSettingsDialog::strip_dup_sample_follows_the_check() {
    // The sample text has a common head and a sentence that depends on the check box, and clicking
    // swaps only that sentence.
    Opened opened({{"strip_dup", "false"}});
    SettingsDialog& d = *opened.dialog;
    const QString head =
        QStringLiteral("例) 測点No1.jpg／測点No1_2.jpg／測点No1_3.jpg\n\u3000\u3000");
    QVERIFY(!d.strip_dup_check->isChecked());
    QCOMPARE(d.strip_dup_sample->text(),
             head + QStringLiteral(
                        "→「測点No1」「測点No1_2」「測点No1_3」と、ファイル名のまま書きます"));
    d.strip_dup_check->click();
    QCOMPARE(d.strip_dup_sample->text(), head + QStringLiteral("→ どれも「測点No1」と書きます"));
}

void TestSettingsDialog::cancel_stores_nothing() {
    // Values are strings, as an INI read returns them, so this map can equal file_contents
    // exactly; default_kind is absent on purpose.
    const QVariantMap stored{{"image_mode", "link"},     {"max_px", "800"},
                             {"output_mode", "sibling"}, {"date_prefix", "撮影日："},
                             {"date_style", "slash"},    {"time_style", "hms"},
                             {"strip_dup", "true"},      {"make_pdf", "true"}};
    Opened opened(stored);
    SettingsDialog& d = *opened.dialog;
    QVERIFY(d.make_pdf_check->isChecked());
    d.make_pdf_check->click();
    d.rb_embed->click();
    d.px_combo->setCurrentIndex(3);
    d.rb_ask->click();
    d.prefix_combo->setEditText(QStringLiteral("別の言葉"));
    choose(d.date_combo, "wareki");
    choose(d.time_combo, "none");
    d.strip_dup_check->click();
    d.kind_combo->setCurrentIndex(d.kind_combo->count() - 1);
    // Cancel goes through the dialog's own button box rather than reject(), so its wiring is
    // exercised too.
    d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(d.result(), int{QDialog::Rejected});
    // The file holds exactly the seed: no changed key was written, and default_kind was not added
    // despite the kind change.
    QCOMPARE(opened.file_contents(), stored);
}

void TestSettingsDialog::ok_stores_every_key() {
    Opened opened;
    SettingsDialog& d = *opened.dialog;
    d.rb_embed->click();
    choose(d.px_combo, 3200);
    d.rb_inside->click();
    // make_pdf starts off on a fresh file, so one click turns it on.
    QVERIFY(!d.make_pdf_check->isChecked());
    d.make_pdf_check->click();
    d.prefix_combo->setCurrentIndex(d.prefix_combo->findData(QStringLiteral("日時：")));
    choose(d.date_combo, "dot");
    choose(d.time_combo, "hm");
    // strip_dup starts checked on a fresh file, so this single click stores "false".
    d.strip_dup_check->click();
    // Off at first, its field greyed until it is on.
    QVERIFY(!d.blackboard_caption_check->isChecked());
    QVERIFY(!d.blackboard_field_combo->isEnabled());
    d.blackboard_caption_check->click();
    QVERIFY(d.blackboard_field_combo->isEnabled());
    choose(d.blackboard_field_combo, "shooting_spot");
    // The kind is read from the item data before selecting it, so expected below holds its number
    // as a string.
    const int kind = d.kind_combo->itemData(0).toInt();
    d.kind_combo->setCurrentIndex(0);
    d.accept();
    QCOMPARE(d.result(), int{QDialog::Accepted});

    const QVariantMap expected{{"image_mode", "embed"},
                               {"max_px", "3200"},
                               {"output_mode", "inside"},
                               {"date_prefix", "日時："},
                               {"date_style", "dot"},
                               {"time_style", "hm"},
                               {"strip_dup", "false"},
                               {"default_kind", QString::number(kind)},
                               {"make_pdf", "true"},
                               {"blackboard_caption", "true"},
                               {"blackboard_caption_field", "shooting_spot"}};
    // Exact equality also proves no key beyond these eleven is written.
    QCOMPARE(opened.file_contents(), expected);

    // The output radios store their own words.
    for (auto [button, word] : {std::pair{d.rb_sibling, "sibling"}, std::pair{d.rb_ask, "ask"}}) {
        button->click();
        d.accept();
        QCOMPARE(opened.settings->output_mode(), QString::fromLatin1(word));
    }
}

void TestSettingsDialog::ok_on_a_full_disk_says_so_and_keeps_the_file() {
    Opened opened({{"image_mode", "link"}, {"date_style", "kanji"}});
    QFile file(opened.sandbox.settings_file());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    SettingsDialog& d = *opened.dialog;
    d.rb_embed->click();
    choose(d.date_combo, "dot");

    // Answers the error box by rejecting it and records its title and text.
    test_support::ModalAnswer answer(test_support::reject_dialog());
    // A settings save still running in the background would take the failure.
    opened.settings->wait_for_saves();
    // The write fault is set only around accept(), so just the save inside it fails.
    base::set_write_fault(1);
    d.accept();
    base::set_write_fault(0);
    QVERIFY(answer.answered());
    QCOMPARE(answer.title(), QStringLiteral("設定"));
    QVERIFY2(answer.text().startsWith(QStringLiteral("設定を保存できませんでした:\n")),
             qPrintable(answer.text()));
    QVERIFY2(answer.text().contains(QStringLiteral("ディスクの空き容量が足りません")),
             qPrintable(answer.text()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // Only the settings file remains in the folder: no temporary file is left behind by the failed
    // save.
    QCOMPARE(QDir(opened.sandbox.program_dir()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("カナミル設定.ini")});
    // The choices hold for this run all the same.
    QCOMPARE(d.result(), int{QDialog::Accepted});
    QCOMPARE(opened.settings->image_mode(), QStringLiteral("embed"));
    QCOMPARE(opened.settings->date_style(), QStringLiteral("dot"));
}

void TestSettingsDialog::path_label_names_the_settings_file() {
    Opened opened;
    // The label shows a fixed prefix followed by the sandbox file path in native separators.
    QCOMPARE(opened.dialog->path_label->text(),
             QStringLiteral("設定の保存先: ") +
                 QDir::toNativeSeparators(opened.sandbox.settings_file()));
}

// A full application object, because the dialog is made of widgets.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
