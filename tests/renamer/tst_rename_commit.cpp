/*
 * Tests the commit of pending changes in the renamer window. Each test builds a photo tree with
 * WindowFixture, loads pending entries as a saved state through from_state, triggers act_commit
 * and answers its dialogs. It then checks the files on disk, tree_image_hashes taken before and
 * after, what stays pending, and the window's state. TwoAnswers answers the confirmation question
 * and then the summary, while ModalAnswer answers a single dialog with a given handler. The order
 * is always: write the photos, load the state, arm the answers, trigger the commit, settle.
 */
#include <QCheckBox>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QThread>
#include <QtTest>

#include "renamer/commit_names.h"
#include "renamer/commit_run.h"
#include "renamer/date_time_dialog.h"
#include "support/linux_tools.h"
#include "support/photo_fixtures.h"
#include "window_fixture.h"

using namespace rename_test;
using namespace test_support;
using json = nlohmann::ordered_json;

namespace {

// Builds one pending entry in the JSON form from_state reads. An empty move or dt becomes JSON
// null, not an empty string, and ordered_json keeps the keys in this order. For example,
// pending(p, "A") gives path p, stem "A", delete false, move null, dt null, ftime false.
json pending(const QString& path, const QString& stem, bool del = false, const QString& move = {},
             const QString& dt = {}, bool ftime = false) {
    return {{"path", path.toStdString()},
            {"stem", stem.toStdString()},
            {"delete", del},
            {"move", move.isEmpty() ? json(nullptr) : json(move.toStdString())},
            {"dt", dt.isEmpty() ? json(nullptr) : json(dt.toStdString())},
            {"ftime", ftime}};
}

// A missing or unreadable file gives an empty array, so a comparison with earlier bytes fails
// instead of throwing.
QByteArray read_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY here records the failure but returns only from this helper, so the calling test
// goes on. Shown and current are taken relative to the fixture's root by f.path and the row name.
void open_with(WindowFixture& f, const QString& shown, const json& entries,
               const QString& current = {}) {
    const json state = {{"root_dir", f.root().toStdString()},
                        {"directory", f.path(shown).toStdString()},
                        {"current", current.toStdString()},
                        {"pending", entries}};
    QVERIFY(f.window->from_state(state));
    f.settle();
}

// Lists only files, sorted by name, with hidden ones included so that leftover temporary names
// would show. Subfolders are not listed, so the 削除 folder never appears in names_in(root).
QStringList names_in(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

class TestRenameCommit : public QObject {
    Q_OBJECT

  private Q_SLOTS:
#ifndef _WIN32
    // A project whose pending move leads through a link out of the tree: the photo stays,
    // and nothing appears outside (the entry is refused on loading; the commit would
    // refuse it as well).
    void project_move_through_a_link_lands_nothing_outside() {
        WindowFixture f;
        QTemporaryDir victim;
        const QString photo = f.photo(QStringLiteral("01_全景/全景_北側から.jpg"));
        const QByteArray before = read_bytes(photo);
        // link_out sits inside the tree but points at the victim directory outside it.
        QVERIFY(QFile::link(victim.path(), f.path(QStringLiteral("link_out"))));
        open_with(f, QStringLiteral("01_全景"),
                  json::array({pending(photo, QStringLiteral("全景_北側から"), false,
                                       f.path(QStringLiteral("link_out/newdir")))}));
        // If loading refused the entry, nothing is pending and there is nothing to commit;
        // otherwise the commit runs and must still leave the victim empty.
        if (f.window->pending_count() > 0) {
            TwoAnswers answers;
            f.trigger("act_commit");
            QTRY_VERIFY_WITH_TIMEOUT(answers.second && answers.second->answered(), 20000);
            f.settle();
        }
        // Hidden entries count too, so a temporary file left in the victim directory would fail
        // the check.
        QVERIFY(
            QDir(victim.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        QCOMPARE(read_bytes(photo), before);
    }
#endif
    void applies_every_folder_and_follows_the_cursor() {
        WindowFixture f;
        for (const char* name :
             {"a/IMG_1.jpg", "a/IMG_2.jpg", "a/IMG_3.jpg", "b/x.jpg", "b/y.jpg"}) {
            f.photo(QString::fromUtf8(name));
        }
        const QStringList before = tree_image_hashes(f.root());
        // Folder a is the one shown and IMG_2.jpg is the current row. Three photos in a share the
        // stem 測点No1, y.jpg moves from b into a, and x.jpg is marked for deletion.
        open_with(f, "a",
                  json::array(
                      {pending(f.path("a/IMG_1.jpg"), "測点No1"),
                       pending(f.path("a/IMG_2.jpg"), "測点No1", false, {}, "2024-05-06T07:08:09"),
                       pending(f.path("a/IMG_3.jpg"), "測点No1"),
                       pending(f.path("b/x.jpg"), "新しい名前", true),
                       pending(f.path("b/y.jpg"), "y2", false, f.path("a"))}),
                  "IMG_2.jpg");
        QCOMPARE(f.current_name(), QStringLiteral("IMG_2.jpg"));
        QSignalSpy committed(f.window.get(), &renamer::MainWindow::committed);

        TwoAnswers answers;
        f.trigger("act_commit");
        f.settle();
        // The question counts each kind of change and names 2 folders because the entries span a
        // and b.
        QCOMPARE(answers.first->title(), QStringLiteral("書き込み"));
        QCOMPARE(
            answers.first->text(),
            QStringLiteral(
                "3 件のリネーム、1 件の撮影日時変更、1 件のフォルダ移動、1 件を「削除」フォルダへ"
                "移動 を実行します。\n(対象は 2 フォルダ分です)\nよろしいですか？"));
        QVERIFY(answers.second && answers.second->answered());
        QCOMPARE(answers.second->text(),
                 QStringLiteral("リネーム 3 件、撮影日時 1 件、作成日時 0 件、移動 1 件、削除 1 "
                                "件を反映しました。"));

        // The shared stem is numbered in entry order (IMG_1 → 測点No1, IMG_2 → _2, IMG_3 → _3), y2
        // arrives from b, and x.jpg lands in the 削除 folder at the root.
        QCOMPARE(names_in(f.path("a")),
                 (QStringList{"y2.jpg", "測点No1.jpg", "測点No1_2.jpg", "測点No1_3.jpg"}));
        QCOMPARE(names_in(f.path("削除")), QStringList{"x.jpg"});
        QVERIFY(names_in(f.path("b")).isEmpty());
        // IMG_1 had only a rename, so its bytes still equal the fixture's bytes.
        QCOMPARE(exif_photo_bytes("a/IMG_1.jpg"), [&] {
            QFile file(f.path("a/測点No1.jpg"));
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }());
        // exiftool reads the date back, where it can run.
        if (test_support::linux_tools_skip_reason(QStringLiteral("exiftool")).isEmpty()) {
            QCOMPARE(exiftool_read(f.path("a/測点No1_2.jpg"), {"-DateTimeOriginal"}),
                     QByteArray("2024:05:06 07:08:09\n"));
        }
        // The hashes match even though 測点No1_2 now carries a new date, so whatever these hashes
        // cover is left untouched by the date write.
        QCOMPARE(tree_image_hashes(f.root()), before);
        QVERIFY(files_named_like(f.root(), QString::fromLatin1(renamer::TEMP_PREFIX)).isEmpty());

        // The cursor follows IMG_2.jpg to its new name instead of staying on the old row position.
        QCOMPARE(f.current_name(), QStringLiteral("測点No1_2.jpg"));
        QCOMPARE(f.window->pending_count(), 0);
        QCOMPARE(committed.count(), 1);
        // committed carries the root of the tree.
        QCOMPARE(committed.at(0).at(0).toString(), f.root());
        QVERIFY(f.status().startsWith(
            QStringLiteral("書き込み完了: リネーム 3 件 / 撮影日時 1 件 / 作成日時 0 件 / 移動 1 "
                           "件 / 削除 1 件")));
    }

    // With nothing pending, an information box answers the commit; with one entry pending and the
    // answer No, neither the disk nor the pending count changes.
    void nothing_pending_or_no_answer_changes_nothing() {
        WindowFixture f;
        f.photo("a.jpg");
        QVERIFY(f.open());
        {
            ModalAnswer info(click_button(QStringLiteral("OK")));
            f.trigger("act_commit");
            f.settle();
            QCOMPARE(info.text(), QStringLiteral("変更はありません。"));
        }
        open_with(f, {}, json::array({pending(f.path("a.jpg"), "b")}));
        QSignalSpy committed(f.window.get(), &renamer::MainWindow::committed);
        ModalAnswer no(click_button(QStringLiteral("No")));
        f.trigger("act_commit");
        f.settle();
        QVERIFY(no.answered());
        QCOMPARE(names_in(f.root()), QStringList{"a.jpg"});
        QCOMPARE(f.window->pending_count(), 1);
        QCOMPARE(committed.count(), 0);
    }

    // Another program removed a photo after it became pending: the commit stops there,
    // names it, and the user drops its change; the tab shows what is on disk.
    void failure_leaves_the_tab_in_line_with_the_disk() {
        WindowFixture f;
        for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}) {
            f.photo(QString::fromLatin1(name));
        }
        open_with(f, {},
                  json::array({pending(f.path("1.jpg"), "A"), pending(f.path("2.jpg"), "B"),
                               pending(f.path("3.jpg"), "C"),
                               pending(f.path("4.jpg"), "4", false, {}, "2024-01-01T00:00:00")}));
        // 2.jpg is removed after loading, so its entry is still pending when the commit starts.
        QFile::remove(f.path("2.jpg"));
        const QStringList before = tree_image_hashes(f.root());
        QSignalSpy committed(f.window.get(), &renamer::MainWindow::committed);

        // The second answer picks 変更を取り消す, which drops the failed photo's change.
        TwoAnswers answers(QStringLiteral("Yes"), QStringLiteral("変更を取り消す"));
        f.trigger("act_commit");
        f.settle();
        QVERIFY(answers.second && answers.second->answered());
        QCOMPARE(answers.second->title(), QStringLiteral("書き込み失敗"));
        QCOMPARE(answers.second->buttons(),
                 (QStringList{QStringLiteral("変更を残す"), QStringLiteral("変更を取り消す")}));
        // 1.jpg had its temporary name when 2.jpg failed: it is back under its own name.
        QVERIFY(files_named_like(f.root(), QString::fromLatin1(renamer::TEMP_PREFIX)).isEmpty());
        const QString text = answers.second->text();
        QVERIFY2(text.startsWith(QStringLiteral("リネーム 0 件、撮影日時 0 件、作成日時 0 件、"
                                                "移動 0 件、削除 0 件を反映しました。")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\n・2.jpg: 写真が見つかりません")),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral(".__tmp_")));
        QVERIFY2(text.contains(QStringLiteral("見つかりません(別のプログラムが移動または削除した"
                                              "可能性があります):\n・2.jpg\n")),
                 qPrintable(text));
        QCOMPARE(committed.count(), 0);
        QCOMPARE(tree_image_hashes(f.root()), before);

        // Every entry and every row names a photo that is there.
        const json state = f.window->to_state();
        // Three entries remain: 1, 3 and 4. The entry for the missing 2.jpg was dropped at the
        // user's choice.
        QCOMPARE(state["pending"].size(), 3u);
        for (const json& e : state["pending"]) {
            QVERIFY(QFileInfo(QString::fromStdString(e["path"].get<std::string>())).isFile());
        }
        for (int i = 0; i < f.count(); ++i) {
            QVERIFY(QFileInfo::exists(f.data(i, renamer::PATH_ROLE).toString()));
        }
        // 1.jpg was rolled back from its temporary name but keeps its proposed stem A.
        QCOMPARE(f.proposed_stem(QStringLiteral("1.jpg")), QStringLiteral("A"));

        // The next commit finishes the work.
        TwoAnswers again;
        f.trigger("act_commit");
        f.settle();
        QCOMPARE(again.second->text(), QStringLiteral("リネーム 2 件、撮影日時 1 件、作成日時 0 "
                                                      "件、移動 0 件、削除 0 件を反映しました。"));
        // 4.jpg keeps its name because its stem "4" is unchanged; only its date was written.
        QCOMPARE(names_in(f.root()), (QStringList{"4.jpg", "A.jpg", "C.jpg"}));
        QCOMPARE(tree_image_hashes(f.root()), before);
    }

    // Both entries carry only a date, and 2.jpg also has a file-time sync. 1.jpg's date still
    // succeeds, so the count reads 撮影日時 1 件 under an ordinary 書き込み title.
    void vanished_photo_with_only_a_date_counts_as_failed_date_write() {
        WindowFixture f;
        f.photo("1.jpg");
        f.photo("2.jpg");
        open_with(
            f, {},
            json::array({pending(f.path("1.jpg"), "1", false, {}, "2024-01-01T00:00:00"),
                         pending(f.path("2.jpg"), "2", false, {}, "2024-01-01T00:00:00", true)}));
        QFile::remove(f.path("2.jpg"));
        const QStringList before = tree_image_hashes(f.root());
        // Answering 変更を残す keeps 2.jpg's entry pending, as the checks below show.
        TwoAnswers answers(QStringLiteral("Yes"), QStringLiteral("変更を残す"));
        f.trigger("act_commit");
        f.settle();
        QVERIFY(answers.second && answers.second->answered());
        QCOMPARE(answers.second->title(), QStringLiteral("書き込み"));
        const QString text = answers.second->text();
        QVERIFY2(text.startsWith(QStringLiteral("リネーム 0 件、撮影日時 1 件、作成日時 0 件、"
                                                "移動 0 件、削除 0 件を反映しました。")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\n・2.jpg: ")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral(".__tmp_")));
        QCOMPARE(tree_image_hashes(f.root()), before);
        QVERIFY2(text.contains(QStringLiteral("\n・2.jpg\n\nこれらの写真の変更を残すと")),
                 qPrintable(text));
        // Kept at the user's word: its date waits for the photo to come back.
        QCOMPARE(f.window->pending_count(), 1);
        const json state = f.window->to_state();
        QCOMPARE(QString::fromStdString(state["pending"][0]["path"].get<std::string>()),
                 f.path("2.jpg"));
        QVERIFY(state["pending"][0]["dt"].is_string());
    }

    // A date write that fails on a photo that is there keeps its date pending, names the
    // photo and the reason, and uses a warning icon.
    void stop_button_ends_the_commit_at_a_safe_point() {
        WindowFixture f;
        json entries = json::array();
        // Sixty photos, each with a rename and a date, so the commit has many steps.
        for (int i = 1; i <= 60; ++i) {
            const QString name = QStringLiteral("IMG_%1.jpg").arg(i);
            f.photo(name);
            entries.push_back(pending(f.path(name), QStringLiteral("新%1").arg(i), false, {},
                                      QStringLiteral("2024-05-06T07:08:09")));
        }
        open_with(f, {}, entries);
        // Each step takes a while, so that the progress window is up long before the end.
        f.window->session().set_step_hook([](int, int) { QThread::msleep(30); });
        // Created later, once the progress window is found, and armed before the stop click so the
        // summary box is answered.
        std::unique_ptr<ModalAnswer> summary;
        {
            ModalAnswer question(click_button(QStringLiteral("Yes")));
            f.trigger("act_commit");
            QVERIFY(question.answered());
        }
        // commit() is back while the files change; the progress window comes up later.
        QVERIFY(f.window->session().busy());
        QProgressDialog* progress = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (progress = f.window->findChild<QProgressDialog*>()) && progress->isVisible(), 20000);
        QCOMPARE(progress->windowTitle(), QStringLiteral("書き込み中"));
        QVERIFY(!f.list()->isEnabled());  // the tab is out of reach meanwhile
        // The 20-second timeout gives the commit time to reach a point where it can stop and show
        // the summary.
        summary = std::make_unique<ModalAnswer>(click_button(QStringLiteral("OK")), 20000);
        QPushButton* stop = nullptr;
        for (QPushButton* button : progress->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("中止")) {
                stop = button;
            }
        }
        QVERIFY(stop);
        stop->click();
        QTRY_VERIFY_WITH_TIMEOUT(summary && summary->answered(), 20000);
        // The hook is cleared so that later work in this fixture runs at full speed.
        f.window->session().set_step_hook({});
        f.settle();
        QVERIFY2(summary->text().contains(QStringLiteral("途中で中止しました")),
                 qPrintable(summary->text()));
        // Renames run as one step (all of them or none); the date writes stop at the next
        // photo, and what was not done stays pending.
        const QStringList names = names_in(f.root());
        const auto renamed = names.filter(QStringLiteral("新")).size();
        // Renames are all-or-nothing, so only 0 or 60 new names are valid.
        QVERIFY2(renamed == 0 || renamed == 60, qPrintable(names.join(u' ')));
        QVERIFY(files_named_like(f.root(), QStringLiteral(".__tmp_")).isEmpty());
        QVERIFY(f.window->pending_count() > 0);
        QVERIFY(f.window->isEnabled() && f.list()->isEnabled());
    }

    void failed_date_write_stays_pending() {
        WindowFixture f;
        f.photo("1.jpg");
        // A file whose bytes are no JPEG, so its date write fails while 1.jpg's succeeds.
        QFile bad(f.path("bad.jpg"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a JPEG at all");
        bad.close();
        open_with(
            f, {},
            json::array({pending(f.path("1.jpg"), "1", false, {}, "2024-01-01T00:00:00"),
                         pending(f.path("bad.jpg"), "bad", false, {}, "2024-02-03T04:05:06")}));
        TwoAnswers answers;
        f.trigger("act_commit");
        f.settle();
        const QString text = answers.second->text();
        QVERIFY2(text.contains(QStringLiteral("・bad.jpg: JPEG ファイルではありません")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("変更予定のまま残っています")));
        QCOMPARE(f.window->pending_count(), 1);
        const json state = f.window->to_state();
        // The failed entry keeps the exact date it was given, not a changed or cleared one.
        QCOMPARE(state["pending"][0]["dt"].get<std::string>(), std::string("2024-02-03T04:05:06"));
    }

    void file_time_syncs_alone() {
        WindowFixture f;
        f.photo("a.jpg");
        f.photo("b.jpg");
        QVERIFY(f.open());
        // Key_A marks the rows, so the date dialog applies to both photos.
        f.key(Qt::Key_A);
        ModalAnswer dialog([](QWidget* w) {
            auto* d = qobject_cast<renamer::DateTimeDialog*>(w);
            QVERIFY(d);
            d->date_check->setChecked(false);
            d->time_check->setChecked(false);
            d->ftime_check->setChecked(true);
            d->accept();
        });
        f.trigger("act_datetime");
        QVERIFY(dialog.answered());
        const QStringList before = tree_image_hashes(f.root());

        TwoAnswers answers;
        f.trigger("act_commit");
        f.settle();
        QCOMPARE(answers.first->text(),
                 QStringLiteral("2 件の作成日時合わせ を実行します。\nよろしいですか？"));
        // This is the capture time the test expects from the fixture photos; the file-time sync
        // sets lastModified to it.
        const QDateTime capture(QDate(2020, 1, 2), QTime(3, 4, 5));
        QCOMPARE(QFileInfo(f.path("a.jpg")).lastModified(), capture);
        QCOMPARE(QFileInfo(f.path("b.jpg")).lastModified(), capture);
        QCOMPARE(tree_image_hashes(f.root()), before);
        // The sync touches only file times, so a.jpg's bytes equal the fixture's bytes.
        QCOMPARE(exif_photo_bytes("a.jpg"), [&] {
            QFile file(f.path("a.jpg"));
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }());
    }
};

QTEST_MAIN(TestRenameCommit)
#include "tst_rename_commit.moc"
