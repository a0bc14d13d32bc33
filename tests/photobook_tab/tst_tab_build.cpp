/*
 * Tests the photobook tab's build path: the status line, the jobs built from rows and the photo
 * grid, how the output path is chosen, the dialogs that refuse or confirm a build, full builds
 * with and without a PDF, failure messages, and cancelling. Each test sets up a TabFixture with
 * photo folders under its root, makes the tab, loads the root, then drives the widgets. Modal
 * dialogs are answered by a ModalAnswer created before the call that opens them, or before an
 * asynchronous build reports. Builds run on a BuildWorker thread, so the tests wait for the final
 * dialog and for building() to turn false, with long timeouts.
 */
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "base/error.h"
#include "photobook_tab/build_worker.h"
#include "support/build_checks.h"

#include "support/linux_tools.h"
#include "support/paths.h"
#include "support/processes.h"
#include "tab_fixture.h"

using namespace photobook_tab;

namespace {

// Sheet names and, per sheet, the photo tokens found in its text cells in reading order.
const char* READ_BOOK = R"(
import json, re, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames, "tokens": {}}
for ws in wb.worksheets:
    found = []
    for row in ws.iter_rows():
        for cell in row:
            if isinstance(cell.value, str):
                found += re.findall(r"TK[0-9]+", cell.value)
    out["tokens"][ws.title] = found
print(json.dumps(out, ensure_ascii=False))
)";

// Runs the READ_BOOK script with the system Python on the workbook and parses its output as JSON.
// On a non-zero exit it logs the script's output and returns an empty object, so later comparisons
// fail on missing keys instead of the test aborting. Output that is not valid JSON also yields an
// empty object.
QJsonObject read_book(const QString& path) {
    const auto run = test_support::run_program(test_support::system_python(),
                                               {"-c", QString::fromUtf8(READ_BOOK), path});
    if (run.exit_code != 0) {
        qWarning("%s", qUtf8Printable(run.output));
        return {};
    }
    return QJsonDocument::fromJson(run.output.toUtf8()).object();
}

// Converts a JSON array to a QStringList. A value that is not an array gives an empty list, and
// elements that are not strings become empty strings.
QStringList strings(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& v : value.toArray()) {
        list << v.toString();
    }
    return list;
}

}  // namespace

// Each private slot is one test. A slot ending in _data supplies rows to the test slot of the same
// name.
class TestTabBuild : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void status_line_counts_rows_with_used_photos();
    void jobs_follow_rows_and_photo_order();
    void output_path_data();
    void output_path();
    void asking_for_the_output_path();
    void build_refuses_with_a_message_data();
    void build_refuses_with_a_message();
    void declining_to_overwrite_builds_nothing();
    void a_full_build_follows_rows_and_grid_order();
    void a_failed_build_is_reported();
    void the_pdf_comes_with_the_workbook_data();
    void the_pdf_comes_with_the_workbook();
    void cancelling_the_pdf_keeps_the_workbook();
    void a_failure_reads_as_a_sentence();
    void cancelling_keeps_the_earlier_workbook_data();
    void cancelling_keeps_the_earlier_workbook();
};

// Three folders holding 2, 1 and 3 photos give 3 sheets and 6 photos. Unticking row C leaves 2
// sheets and 3 photos.
void TestTabBuild::status_line_counts_rows_with_used_photos() {
    TabFixture f;
    f.folder("A", {"1.jpg", "2.jpg"});
    f.folder("B", {"1.jpg"});
    f.folder("C", {"1.jpg", "2.jpg", "3.jpg"});
    f.make_tab();
    f.load(f.root, false);
    const QString text = QStringLiteral("シート %1 枚 / 写真 %2 枚を貼り付けます   ［%3］");
    QCOMPARE(f.status()->text(), text.arg(3).arg(6).arg("リンク貼り付け"));
    f.tick(2, COL_USE, false);
    QCOMPARE(f.status()->text(), text.arg(2).arg(3).arg("リンク貼り付け"));
    // Row B ticked, its only photo excluded: no sheet, no photo.
    f.set_current(1, COL_FOLDER);
    // With row B current, the grid shows B, so item 0 is its only photo. Excluding that photo
    // drops B's sheet as well: 1 sheet (A), 2 photos.
    f.set_check(f.item(0), Qt::Unchecked);
    QCOMPARE(f.status()->text(), text.arg(1).arg(2).arg("リンク貼り付け"));
    QVERIFY(f.build_btn()->isEnabled());
    f.set_current(0, COL_FOLDER);
    // Unticking every row gives 0/0, disables the build button and leaves no jobs.
    f.set_all(false);
    QCOMPARE(f.status()->text(), text.arg(0).arg(0).arg("リンク貼り付け"));
    QVERIFY(!f.build_btn()->isEnabled());
    QVERIFY(f.tab->session().jobs().empty());
    // The bracketed mode label follows the image mode, but only once on_settings_changed is
    // called.
    f.settings->set_image_mode("embed");
    f.tab->on_settings_changed();
    QCOMPARE(f.status()->text(), text.arg(0).arg(0).arg("シート内にデータを貼り付け"));
}

// Checks how each row and its photo grid turn into a job: text is trimmed, a blank subtitle gives
// an empty minor, and the jobs follow the row order and the grid order.
void TestTabBuild::jobs_follow_rows_and_photo_order() {
    TabFixture f;
    const QString a = f.folder("A", {"1.jpg", "2.jpg", "3.jpg"});
    const QString b = f.folder("B", {"1.jpg"});
    f.settings->set_strip_dup(false);
    f.make_tab();
    f.load(f.root, false);
    // The surrounding spaces are trimmed away in the job's major (see the comparison with "工事").
    f.major_edit()->setText("  工事  ");
    // A subtitle of spaces only becomes an empty minor, while the sheet keeps the folder's name
    // "A".
    f.set_text(0, COL_MINOR, "   ");
    f.set_text(1, COL_MINOR, " 橋台 ");
    f.tick(1, COL_DATE, true);
    f.tick(1, COL_CAPTION, false);
    f.set_kind(1, 2);
    f.set_current(1, COL_FOLDER);
    // Moving row B up puts its job first, ahead of A.
    f.row_up_btn()->click();
    f.tab->show_folder(a);
    f.grid()->set_current_row(2);
    // Moving grid row 2 (3.jpg) up by two gives the order 3, 1, 2. Unchecking 1.jpg then leaves
    // 3.jpg and 2.jpg.
    f.grid()->move_selected(-2);
    f.set_check(f.grid_item("1.jpg"), Qt::Unchecked);
    // Setting an empty caption stores an optional that holds an empty string, unlike 3.jpg, whose
    // caption was never set and stays nullopt.
    f.set_caption(f.grid_item("2.jpg"), QString());

    const auto jobs = f.tab->session().jobs();
    QCOMPARE(jobs.size(), size_t(2));
    const auto& first = jobs[0];
    QCOMPARE(first.sheet_name, QStringLiteral("橋台"));
    QCOMPARE(first.minor, QStringLiteral("橋台"));
    QCOMPARE(first.kind, 2);
    QCOMPARE(first.major, QStringLiteral("工事"));
    QVERIFY(first.with_datetime && !first.with_caption && first.with_major && first.with_minor);
    QCOMPARE(first.source_dir, b);
    // strip_dup is copied into every job from the settings changed above.
    QVERIFY(!first.strip_dup);
    const auto& second = jobs[1];
    QCOMPARE(second.sheet_name, QStringLiteral("A"));
    QCOMPARE(second.minor, QString());
    QCOMPARE(second.photos.size(), size_t(2));
    QCOMPARE(second.photos[0].path, TabFixture::photo(a, "3.jpg"));
    QCOMPARE(second.photos[0].caption, std::nullopt);
    QCOMPARE(second.photos[1].path, TabFixture::photo(a, "2.jpg"));
    QCOMPARE(second.photos[1].caption, std::optional<QString>(QString()));
}

using test_support::same_form;

// In the expected column, {root} stands for the loaded root and {parent} for the folder containing
// it. The default name is the root folder's name, "現場A", followed by "_写真帳".
void TestTabBuild::output_path_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");  // {root}, {parent}
    QTest::newRow("beside, default") << "sibling"
                                     << ""
                                     << "{parent}/Excel/現場A_写真帳.xlsx";
    QTest::newRow("beside, extension in capitals") << "sibling"
                                                   << "  写真帳A.XLSX "
                                                   << "{parent}/Excel/写真帳A.xlsx";
    QTest::newRow("inside") << "inside"
                            << "成果"
                            << "{root}/成果.xlsx";
    // Once the unusable characters are stripped nothing remains, so the default name is used.
    QTest::newRow("nothing usable") << "inside"
                                    << " ..:?* . "
                                    << "{root}/現場A_写真帳.xlsx";
    QTest::newRow("unknown mode reads as beside") << "bogus"
                                                  << "x"
                                                  << "{parent}/Excel/x.xlsx";
}

// An empty typed value leaves the name field as loaded, so the default name applies.
void TestTabBuild::output_path() {
    QFETCH(QString, mode);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    TabFixture f;
    f.folder("A", {"1.jpg"});
    f.settings->set_output_mode(mode);
    f.make_tab();
    f.load(f.root, false);
    if (!typed.isEmpty()) {
        f.outname_edit()->setText(typed);
    }
    expected.replace("{root}", f.root).replace("{parent}", f.dir.path());
    // Both sides go through same_form before being compared.
    QCOMPARE(same_form(f.tab->output_path()), same_form(expected));
}

// In "ask" mode, output_path() opens a file dialog. A chosen name without an extension gets
// ".xlsx", the chosen folder is remembered as last_output_dir, and a rejected dialog yields
// nullopt.
void TestTabBuild::asking_for_the_output_path() {
    TabFixture f;
    f.folder("A", {"1.jpg"});
    f.settings->set_output_mode("ask");
    f.make_tab();
    f.load(f.root, false);
    const QString out_dir = QDir(f.dir.path()).filePath("出力");
    QDir().mkpath(out_dir);
    {
        // The braces end this answer's lifetime before the second ModalAnswer is set up for the
        // cancelled dialog.
        test_support::ModalAnswer answer(test_support::choose_path(out_dir + "/本"));
        QCOMPARE(same_form(f.tab->output_path()), same_form(out_dir + "/本.xlsx"));
        QCOMPARE(answer.title(), QStringLiteral("写真帳の保存先"));
    }
    QCOMPARE(same_form(f.settings->last_output_dir()), same_form(out_dir));
    test_support::ModalAnswer cancel(test_support::reject_dialog());
    QCOMPARE(f.tab->output_path(), std::nullopt);
    QVERIFY(cancel.answered());
}

// One refusal comes from building before any root is loaded, the other from building with a root
// loaded but every row unticked.
void TestTabBuild::build_refuses_with_a_message_data() {
    QTest::addColumn<bool>("load");
    QTest::addColumn<QString>("text");
    QTest::newRow("no parent folder") << false << "先に親フォルダを選んでください。";
    QTest::newRow("nothing to paste") << true << "貼り付ける写真がありません。";
}

void TestTabBuild::build_refuses_with_a_message() {
    QFETCH(bool, load);
    QFETCH(QString, text);
    TabFixture f;
    f.folder("A", {"1.jpg"});
    f.make_tab();
    if (load) {
        f.load(f.root, false);
        f.set_all(false);
    }
    // Both refusals show a message box. Rejecting it must leave no build running.
    test_support::ModalAnswer answer(test_support::reject_dialog());
    f.tab->build();
    QVERIFY(answer.answered());
    QCOMPARE(answer.title(), QStringLiteral("写真帳の作成"));
    QCOMPARE(answer.text(), text);
    QVERIFY(!f.tab->building());
}

// An existing workbook at the output path triggers an overwrite question. Answering "No" starts
// nothing and leaves the old bytes untouched.
void TestTabBuild::declining_to_overwrite_builds_nothing() {
    TabFixture f;
    f.folder("A", {"1.jpg"});
    f.make_tab();
    f.load(f.root, false);
    const QString out = *f.tab->output_path();
    QDir().mkpath(QFileInfo(out).path());
    test_support::write_bytes(out, "old");
    test_support::ModalAnswer answer(test_support::click_button("No"));
    f.tab->build();
    QVERIFY(answer.answered());
    QCOMPARE(answer.title(), QStringLiteral("上書きの確認"));
    QCOMPARE(answer.text(),
             QStringLiteral("すでにある写真帳を上書きします。よろしいですか？\n\n") + out);
    QVERIFY(!f.tab->building());
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old"));
}

// The photo names start with TK followed by digits, which READ_BOOK collects from the cell text,
// so each sheet's token list shows which photos it holds and in what order.
void TestTabBuild::a_full_build_follows_rows_and_grid_order() {
    TabFixture f;
    const QString a = f.folder("01_全景", {"TK1.jpg", "TK2.jpg", "TK3.jpg"});
    f.folder("02_橋台", {"TK4.jpg", "TK5.jpg"});
    f.folder("03_配筋", {"TK6.jpg"});
    f.make_tab();
    f.tab->show();
    f.load(f.root, false);
    // Sheets: 03, 01, 02 (03 dragged to the top); 01 pastes TK3, TK1 (TK2 excluded).
    Q_EMIT f.table()->rowsDropped({2}, 0);
    QCOMPARE(f.row_names(), (QStringList{"03_配筋", "01_全景", "02_橋台"}));
    f.tab->show_folder(a);
    f.grid()->set_current_row(2);
    f.grid()->move_selected(-2);
    f.set_check(f.grid_item("TK2.jpg"), Qt::Unchecked);
    // store_names lists the grid in order and marks the excluded photo with a leading "-".
    QCOMPARE(f.store_names(a), (QStringList{"TK3.jpg", "TK1.jpg", "-TK2.jpg"}));

    // build() returns at once with the work still running: building() is true and the button stays
    // disabled until the worker ends.
    f.tab->build();
    QVERIFY(f.tab->building());
    QVERIFY(!f.build_btn()->isEnabled());
    test_support::ModalAnswer answer(test_support::click_button("閉じる"), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 120000);
    QCOMPARE(answer.title(), QStringLiteral("写真帳の作成"));
    const QString out =
        QDir::toNativeSeparators(QDir(f.dir.path()).filePath("Excel/現場A_写真帳.xlsx"));
    // The report gives the path with native separators, then per-sheet counts in sheet order: 1 +
    // 2 + 2 = 5 photos over 3 sheets.
    QVERIFY2(answer.text().startsWith(QStringLiteral("写真帳を作成しました。\n\n") + out),
             qUtf8Printable(answer.text()));
    QVERIFY(
        answer.text().contains(QStringLiteral("シート 3 枚 / 写真 5 枚\n  03_配筋: 1 枚\n"
                                              "  01_全景: 2 枚\n  02_橋台: 2 枚")));
    QVERIFY(answer.buttons().contains("フォルダを開く"));
    QVERIFY(answer.buttons().contains("閉じる"));
    QTRY_VERIFY(!f.tab->building());
    QVERIFY(f.build_btn()->isEnabled());

    // The workbook check below needs python3 with openpyxl, as named in the macro's argument.
    KANAMIRU_QTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python3 with openpyxl"));
    const QJsonObject book = read_book(out);
    QCOMPARE(strings(book["sheets"]), (QStringList{"03_配筋", "01_全景", "02_橋台"}));
    const QJsonObject tokens = book["tokens"].toObject();
    QCOMPARE(strings(tokens["01_全景"]), (QStringList{"TK3", "TK1"}));
    QCOMPARE(strings(tokens["02_橋台"]), (QStringList{"TK4", "TK5"}));
    QCOMPARE(strings(tokens["03_配筋"]), (QStringList{"TK6"}));
}

// A plain file named "Excel" sits where the default output folder must be created, so the build
// fails in the worker.
void TestTabBuild::a_failed_build_is_reported() {
    TabFixture f;
    f.folder("A", {"1.jpg"});
    f.make_tab();
    f.load(f.root, false);
    // A file where the output folder has to go.
    test_support::write_bytes(QDir(f.dir.path()).filePath("Excel"), "not a folder");
    f.tab->build();
    // This answer is set up after build() because the failure dialog only appears once the worker
    // reports.
    test_support::ModalAnswer answer(test_support::reject_dialog(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 60000);
    QCOMPARE(answer.title(), QStringLiteral("作成できませんでした"));
    // Says what is in the way, not "not a directory".
    QVERIFY2(answer.text().contains(
                 QStringLiteral("同じ名前のファイル「%1」があるためです")
                     .arg(QDir::toNativeSeparators(QDir(f.dir.path()).filePath("Excel")))),
             qUtf8Printable(answer.text()));
    QTRY_VERIFY(!f.tab->building());
    QVERIFY(f.build_btn()->isEnabled());
}

// The blocked case creates a folder at the PDF path, so the workbook is made and the PDF alone
// fails.
void TestTabBuild::the_pdf_comes_with_the_workbook_data() {
    QTest::addColumn<bool>("pdf_blocked");
    QTest::newRow("made") << false;
    // A folder where the PDF has to go: the PDF alone fails.
    QTest::newRow("PDF path taken by a folder") << true;
}

// Two rows of kind 3 hold 3 and 4 photos. The PDF goes beside the workbook, with the same base
// name and a ".pdf" extension.
void TestTabBuild::the_pdf_comes_with_the_workbook() {
    QFETCH(bool, pdf_blocked);
    TabFixture f;
    f.folder("A", {"1.jpg", "2.jpg", "3.jpg"});
    f.folder("B", {"1.jpg", "2.jpg", "3.jpg", "4.jpg"});
    f.settings->set_make_pdf(true);
    f.make_tab();
    f.tab->show();
    f.load(f.root, false);
    f.set_kind(0, 3);
    f.set_kind(1, 3);
    const QString out = QDir::toNativeSeparators(*f.tab->output_path());
    const QString pdf = QDir::toNativeSeparators(
        QDir(QFileInfo(out).path())
            .filePath(QFileInfo(out).completeBaseName() + QStringLiteral(".pdf")));
    if (pdf_blocked) {
        QVERIFY(QDir().mkpath(pdf));
    }

    f.tab->build();
    // The worker counts the photos, then the PDF's pages.
    auto* worker = f.tab->findChild<BuildWorker*>();
    QVERIFY(worker);
    // The spies are attached to the worker found among the tab's children, after build() has
    // created it.
    QSignalSpy photos(worker, &BuildWorker::photosDone);
    QSignalSpy pages(worker, &BuildWorker::pagesDone);
    test_support::ModalAnswer answer(test_support::click_button("閉じる"), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 120000);
    QCOMPARE(answer.title(), QStringLiteral("写真帳の作成"));
    QTRY_VERIFY(!f.tab->building());
    QVERIFY(QFileInfo(out).isFile());
    QVERIFY(!photos.isEmpty());
    // The last photo count is 7 of 7, the sum of 3 photos in A and 4 in B.
    QCOMPARE(photos.last(), (QVariantList{7, 7}));
    if (!pdf_blocked) {
        // Three pages are reported one at a time, ending at 3 of 3: A's 3 photos fill 1 page and
        // B's 4 photos take 2.
        QCOMPARE(pages.count(), 3);
        QCOMPARE(pages.last(), (QVariantList{3, 3}));
    }
    const QString text = answer.text();
    const QString made = QStringLiteral("写真帳を作成しました。\n\n") + out + QLatin1Char('\n');
    if (pdf_blocked) {
        // When the PDF is blocked, the report goes straight from the workbook path to the sheet
        // summary and ends with the PDF failure sentence. The folder at the PDF path is left in
        // place.
        QVERIFY2(text.startsWith(made + QStringLiteral("\nシート 2 枚")), qUtf8Printable(text));
        QVERIFY2(text.contains(
                     QStringLiteral("\n\nPDF を作成できませんでした（ブックはできています）: ")),
                 qUtf8Printable(text));
        QVERIFY(QFileInfo(pdf).isDir());
        return;
    }
    // Three photos to a page: A fills one page, B two.
    QVERIFY2(text.startsWith(made + pdf + QStringLiteral("（3 ページ）\n\nシート 2 枚")),
             qUtf8Printable(text));
    QVERIFY(!text.contains(QStringLiteral("PDF を作成できませんでした")));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A real PDF begins with the "%PDF-" header.
    QCOMPARE(file.read(5), QByteArray("%PDF-"));
    KANAMIRU_QTEST_NEEDS_LINUX_TOOLS(QStringLiteral("poppler's pdfinfo"));
    QCOMPARE(test_support::build::pdf_pages(pdf), 3);
}

// Cancelled once the PDF has begun: the workbook is done and reported, the PDF is not made.
void TestTabBuild::cancelling_the_pdf_keeps_the_workbook() {
    // Uses a BuildWorker directly, without the tab, so the cancel can be timed to the first
    // progress message about the PDF.
    TabFixture f;
    f.folder("A", {"1.jpg", "2.jpg", "3.jpg", "4.jpg"});
    f.make_tab();
    f.load(f.root, false);
    const QString out = QDir(f.dir.path()).filePath(QStringLiteral("本.xlsx"));
    // A PDF of an earlier build, which would be taken for this book's.
    test_support::write_bytes(QDir(f.dir.path()).filePath(QStringLiteral("本.pdf")), "%PDF-old");
    BuildWorker worker(f.tab->session().jobs(), out, f.settings->template_path(),
                       QString::fromUtf8(photobook_core::IMAGE_MODE_LINK), 800, true);
    // Direct, so the request lands on the worker thread before the PDF's first page.
    connect(
        &worker, &BuildWorker::progress, &worker,
        [&worker](const QString& text) {
            if (text.startsWith(QStringLiteral("PDF "))) {
                worker.cancel();
            }
        },
        Qt::DirectConnection);
    // A cancel after the workbook is written still ends in finished_ok, with the outcome carried
    // by a PdfOutcome, not by the cancelled signal.
    QSignalSpy ok(&worker, &BuildWorker::finished_ok);
    QSignalSpy failed(&worker, &BuildWorker::failed);
    QSignalSpy cancelled(&worker, &BuildWorker::cancelled);
    QSignalSpy photos(&worker, &BuildWorker::photosDone);
    worker.start();
    // wait() returns false once the 120 s limit passes, which fails the test.
    QVERIFY(worker.wait(120000));
    // Every photo counted, the last count being all of them.
    QCOMPARE(photos.count(), 5);
    QCOMPARE(photos.last(), (QVariantList{4, 4}));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(cancelled.count(), 0);
    QCOMPARE(ok.count(), 1);
    const auto result = qvariant_cast<photobook_core::BuildResult>(ok[0][0]);
    const auto pdf = qvariant_cast<PdfOutcome>(ok[0][1]);
    QCOMPARE(pdf.path, QString());
    QCOMPARE(pdf.problem,
             QStringLiteral("PDF の作成を取り消しました（ブックはできています）\n"
                            "前に作った PDF は今回のブックと中身が違うため、削除しました。"));
    QVERIFY(QFileInfo(result.output_path).isFile());
    // No PDF may remain in the folder, hidden files included, whether the old one or a partial new
    // one.
    QCOMPARE(QDir(f.dir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files | QDir::Hidden),
             QStringList());
}

void TestTabBuild::a_failure_reads_as_a_sentence() {
    // No compiler's type names: the engine's own message, else a plain sentence.
    const QString own =
        BuildWorker::failure_text(base::Error(QStringLiteral("ディスクがいっぱいです")));
    QVERIFY2(own.startsWith(QStringLiteral("ディスクがいっぱいです\n\n")), qUtf8Printable(own));
    const QString other = BuildWorker::failure_text(std::runtime_error("boom"));
    QVERIFY2(other.startsWith(QStringLiteral("予期しないエラーが起きました: boom")),
             qUtf8Printable(other));
    const QString memory = BuildWorker::failure_text(std::bad_alloc());
    QVERIFY2(memory.startsWith(QStringLiteral("メモリが足りません")), qUtf8Printable(memory));
    // None of the three texts may show the build function's name or the compiler's type names of
    // the exceptions.
    for (const QString& text : {own, other, memory}) {
        QVERIFY2(!text.contains(QStringLiteral("build_photobook")) &&
                     !text.contains(QString::fromLatin1(typeid(base::Error).name())) &&
                     !text.contains(QString::fromLatin1(typeid(std::runtime_error).name())),
                 qUtf8Printable(text));
    }
}

// The cancel button is tried with both image modes; closing the window is tried with embed only.
void TestTabBuild::cancelling_keeps_the_earlier_workbook_data() {
    QTest::addColumn<bool>("by_close");
    QTest::addColumn<QString>("mode");
    QTest::newRow("キャンセル, embed")
        << false << QString::fromUtf8(photobook_core::IMAGE_MODE_EMBED);
    QTest::newRow("キャンセル, link")
        << false << QString::fromUtf8(photobook_core::IMAGE_MODE_LINK);
    QTest::newRow("window closed") << true << QString::fromUtf8(photobook_core::IMAGE_MODE_EMBED);
}

// The build is stopped right after it started, by the dialog's button or by the window
// closing: the workbook from before stays as it was and nothing else is left in its folder.
void TestTabBuild::cancelling_keeps_the_earlier_workbook() {
    // 40 photos in each of two folders keep the build running long enough to be stopped while it
    // is still under way.
    QFETCH(bool, by_close);
    QFETCH(QString, mode);
    TabFixture f;
    QStringList names;
    for (int i = 1; i <= 40; ++i) {
        names << QStringLiteral("%1.jpg").arg(i);
    }
    f.folder("A", names);
    f.folder("B", names);
    f.settings->set_image_mode(mode);
    f.make_tab();
    f.tab->show();
    f.load(f.root, false);
    const QString out = *f.tab->output_path();
    QDir().mkpath(QFileInfo(out).path());
    test_support::write_bytes(out, "old");
    {
        // The old workbook at the output path makes build() ask before overwriting. "Yes" lets the
        // build start, and the braces end the answer before the checks below.
        test_support::ModalAnswer answer(test_support::click_button("Yes"));
        f.tab->build();
        QVERIFY(answer.answered());
    }
    QVERIFY(f.tab->building());
    if (by_close) {
        QElapsedTimer clock;
        clock.start();
        // stop_threads() must return within STOP_WAIT_MS plus one second of slack and leave no
        // build marked as running.
        f.tab->stop_threads();
        QVERIFY(clock.elapsed() < PhotobookTab::STOP_WAIT_MS + 1000);
        QVERIFY(!f.tab->building());
    } else {
        auto* dialog = f.tab->findChild<QProgressDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        QPushButton* cancel = nullptr;
        // The cancel button is found by its text among the progress dialog's buttons.
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("キャンセル")) {
                cancel = b;
            }
        }
        QVERIFY(cancel);
        cancel->click();
        QTRY_VERIFY_WITH_TIMEOUT(!f.tab->building(), 60000);
        QCOMPARE(f.status()->text(),
                 QStringLiteral("写真帳の作成を取り消しました。前からあるファイルはそのままです"));
        QVERIFY(f.build_btn()->isEnabled());
        // The progress dialog is destroyed after the cancel, not merely hidden.
        QTRY_VERIFY(!f.tab->findChild<QProgressDialog*>());
    }
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The earlier workbook still holds exactly its old bytes.
    QCOMPARE(file.readAll(), QByteArray("old"));
    // A thread let go at close may still be winding down; it must not leave a file either.
    QTest::qWait(by_close ? 200 : 0);
    // The output folder must contain only the workbook, counting hidden files, so no temporary or
    // partial output is left behind.
    QCOMPARE(QDir(QFileInfo(out).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(out).fileName()});
}

QTEST_MAIN(TestTabBuild)
#include "tst_tab_build.moc"
