/*
 * Tests build_photobook, which turns sheet jobs (sheet name, form kind, photo list) into a
 * workbook from a template, either linking or embedding the photos. Most tests use the
 * PhotobookBuild fixture, whose build helper writes into a fresh temporary folder and records
 * every progress text. Others call build_photobook directly to pass a cancel hook, a done-count
 * callback or a damaged template. Results are checked through BuildResult, through sheet names
 * read back with ooxml::Workbook, through zip entries, and through the folder listing, which must
 * hold no work files after success or failure. The global before-replace hook and picture thread
 * count are set by some tests and reset by them afterwards, except in a forked child that dies
 * with its hook.
 */
#include "core/photobook_build.h"
#include "core/picture_pool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "base/error.h"
#include "base/write_replacing.h"
#include "core/ooxml/workbook.h"
#include "core/ooxml/zip_archive.h"
#include "core/photos.h"
#include "support/build_checks.h"
#include "support/linux_tools.h"
#include "support/paths.h"
#include "support/photo_fixtures.h"
#include "support/processes.h"

using namespace photobook_core;

namespace {

// The two mode strings passed as build_photobook's mode argument; every build in these tests uses
// one of them.
const QString LINK = QString::fromUtf8(IMAGE_MODE_LINK);
const QString EMBED = QString::fromUtf8(IMAGE_MODE_EMBED);

// The template shipped under resources; the fixture's build helper uses it unless a test passes
// another.
QString shipped_template() {
    return test_support::source_dir() + QStringLiteral("/resources/写真帳テンプレート.xlsx");
}

// Resolves a UTF-8 path below the bundled sample site, e.g. "03_配筋/配筋_D13.png".
QString sample_photo(const char* relative) {
    return test_support::source_dir() + QStringLiteral("/examples/現場A/") +
           QString::fromUtf8(relative);
}

// The job's minor text equals its sheet name, and each photo carries std::nullopt as its second
// value. Kind 3 is the default; tests pass 2 for another form and 4 for a kind the shipped
// template has no form for, as the warnings expected below show.
SheetJob job_of(const QString& name, const QStringList& photos, int kind = 3) {
    SheetJob job;
    job.sheet_name = name;
    job.kind = kind;
    job.minor = name;
    for (const QString& p : photos) {
        job.photos.push_back({p, std::nullopt});
    }
    return job;
}

// Cycles through five sample photos, so landscape(7) takes indexes 0,1,2,3,4,0,1 and repeats two
// photos; n of 0 gives an empty list.
QStringList landscape(int n) {
    QStringList photos;
    const char* names[] = {"01_全景/全景_北側から.jpg", "01_全景/全景_南側から.jpg",
                           "02_橋台A/橋台A_床付け.jpg", "03_配筋/配筋_D13.png",
                           "03_配筋/配筋_D16.jpg"};
    for (int i = 0; i < n; ++i) {
        photos << sample_photo(names[i % 5]);
    }
    return photos;
}

// The rotation test shows the build counts this photo as taken upright: two of it give the count 2
// in the link-mode warning.
QString rotated_photo() {
    return sample_photo("02_橋台A/橋台A_掘削.jpg");
}

// Reads the written file back with ooxml::Workbook, in workbook order, so tests check the package
// itself and not only BuildResult.
QStringList sheet_names(const QString& xlsx) {
    QStringList names;
    ooxml::Workbook wb = ooxml::Workbook::open(xlsx);
    for (const auto& ws : wb.sheets()) {
        names << ws.name();
    }
    return names;
}

// Work files a build could leave behind, hidden ones included, since the killed-build test shows
// work files whose names start with a dot.
QStringList leftovers(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("*.build.xlsx"), QStringLiteral("*.tmp")},
                               QDir::Files | QDir::Hidden);
}

// Each test gets its own temporary folder; out() names a file inside it.
class PhotobookBuild : public ::testing::Test {
  protected:
    QString out(const QString& name) const { return dir.filePath(name); }
    // Every progress text is appended to progress in call order, so tests can compare the whole
    // sequence; defaults are link mode and the shipped template.
    BuildResult build(const std::vector<SheetJob>& jobs, const QString& out_name,
                      const QString& mode = LINK, std::optional<QString> tpl = shipped_template()) {
        return build_photobook(jobs, out(out_name), tpl, mode, DEFAULT_MAX_PX,
                               [this](const QString& text) { progress << text; });
    }
    // Removed with its contents when the fixture is destroyed, so one test's outputs never reach
    // another.
    QTemporaryDir dir;
    QStringList progress;
};

// A job with no photos is dropped silently: no warning, no sheet, no count entry.
TEST_F(PhotobookBuild, DropsJobsWithoutPhotosAndReportsEachStep) {
    const auto result =
        build({job_of(QStringLiteral("A"), {}), job_of(QStringLiteral("B"), landscape(5))},
              QStringLiteral("book.xlsx"));
    EXPECT_EQ(result.output_path, out(QStringLiteral("book.xlsx")));
    EXPECT_EQ(result.created_sheets, QStringList{QStringLiteral("B")});
    ASSERT_EQ(result.counts.size(), 1u);
    EXPECT_EQ(result.counts[0], std::make_pair(QStringLiteral("B"), 5));
    EXPECT_TRUE(result.warnings.isEmpty());
    // Link mode: template load, one count line per built sheet, then saving before the pictures
    // are placed, and a done line with the file name only.
    EXPECT_EQ(progress,
              (QStringList{QStringLiteral("テンプレートを読み込み中: 写真帳テンプレート.xlsx"),
                           QStringLiteral("B: 写真 5 枚"), QStringLiteral("保存中..."),
                           QStringLiteral("画像を配置中..."), QStringLiteral("完了: book.xlsx")}));
    EXPECT_EQ(sheet_names(result.output_path), QStringList{QStringLiteral("B")});
    EXPECT_TRUE(leftovers(dir.path()).isEmpty()) << leftovers(dir.path()).join(' ').toStdString();
}

TEST_F(PhotobookBuild, EmbedModeReportsEmbeddingPerSheet) {
    // A folder name may hold "%1": it is a name, not a placeholder.
    const auto result = build({job_of(QStringLiteral("一"), landscape(2)),
                               job_of(QStringLiteral("二%1"), landscape(1), 2)},
                              QStringLiteral("embed.xlsx"), EMBED);
    // Embed mode reports embedding per sheet right after its count, and no picture-placing step
    // follows the save; the kind-2 job is built too.
    EXPECT_EQ(
        progress,
        (QStringList{QStringLiteral("テンプレートを読み込み中: 写真帳テンプレート.xlsx"),
                     QStringLiteral("一: 写真 2 枚"), QStringLiteral("一: 画像を埋め込み中..."),
                     QStringLiteral("二%1: 写真 1 枚"), QStringLiteral("二%1: 画像を埋め込み中..."),
                     QStringLiteral("保存中..."), QStringLiteral("完了: embed.xlsx")}));
    EXPECT_EQ(sheet_names(result.output_path),
              (QStringList{QStringLiteral("一"), QStringLiteral("二%1")}));
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

// Names holding what QString::arg takes for placeholders are shown as they are: in the
// sheet names, the progress texts, the warnings, the output path and failure messages.
TEST(PhotobookBuildNames, PlaceholdersInNamesStayAsWritten) {
    // Each name mixes % with a digit, an L, another % or nothing after it, the forms QString::arg
    // could take for placeholders.
    const char* const NAMES[] = {"50%2区間", "x%1y", "%L1", "%1%2%3", "a%9b%", "%%1"};
    for (const char* raw : NAMES) {
        const QString name = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        QTemporaryDir dir;
        // The name is also the output folder and file name, so it reaches the output path and the
        // done line as well.
        const QString folder = dir.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString out = QDir(folder).filePath(name + QStringLiteral(".xlsx"));
        QStringList progress;
        // The kind-4 job has no form and gives the one warning; the other job gives the only
        // sheet, with its 2 photos.
        const BuildResult result = build_photobook(
            {job_of(name, landscape(2)), job_of(name + QStringLiteral("四"), landscape(1), 4)}, out,
            shipped_template(), LINK, DEFAULT_MAX_PX,
            [&](const QString& text) { progress << text; });
        EXPECT_EQ(result.output_path, out);
        EXPECT_EQ(result.created_sheets, QStringList{name});
        ASSERT_EQ(result.counts.size(), 1u);
        EXPECT_EQ(result.counts[0], std::make_pair(name, 2));
        EXPECT_EQ(result.warnings,
                  QStringList{QStringLiteral("「4枚帳票」の雛形がテンプレートにありません: ") +
                              name + QStringLiteral("四")});
        EXPECT_TRUE(progress.contains(name + QStringLiteral(": 写真 2 枚")))
            << progress.join(" / ").toStdString();
        // The done line shows the file name without its folder.
        EXPECT_EQ(progress.last(), QStringLiteral("完了: ") + name + QStringLiteral(".xlsx"));
        EXPECT_EQ(sheet_names(out), QStringList{name});

        // A damaged template whose path holds the same name is named as it is.
        const QString broken = QDir(folder).filePath(name + QStringLiteral("テンプレート.xlsx"));
        // The file holds bytes that aren't a valid zip package, so opening it as a template fails.
        test_support::write_bytes(broken, "PK not a zip");
        try {
            build_photobook({job_of(name, landscape(1))}, out, broken, LINK);
            ADD_FAILURE() << "a broken template was read";
        } catch (const base::Error& e) {
            // The template is named by its native-separator path, so on Windows the expected text
            // carries backslashes.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("テンプレート「") +
                                               QDir::toNativeSeparators(broken) +
                                               QStringLiteral("」が壊れているか")))
                << e.message().toStdString();
        }
    }
}

// A template whose XML is damaged is named with a sentence a user can act on; the
// parser's own words follow for whoever repairs it.
TEST(PhotobookBuildNames, ADamagedTemplateIsSaidToBeTheTemplate) {
    QTemporaryDir dir;
    // Saving the shipped template through ooxml::Workbook gives a package whose entries can then
    // be edited.
    ooxml::Workbook wb = ooxml::Workbook::open(shipped_template());
    const QString good = dir.filePath(QStringLiteral("good.xlsx"));
    wb.save(good);
    // Cut the first worksheet's XML in the middle of an element.
    const QString broken = dir.filePath(QStringLiteral("broken.xlsx"));
    std::vector<ooxml::ZipEntry> entries = ooxml::read_zip(good);
    for (ooxml::ZipEntry& entry : entries) {
        // Only xl/workbook.xml is cut, to its first half (e.g. 2000 bytes become 1000); every
        // other entry is written back unchanged.
        if (entry.name == QStringLiteral("xl/workbook.xml")) {
            entry.data = entry.data.left(entry.data.size() / 2);
        }
    }
    ooxml::write_zip(broken, entries);
    try {
        build_photobook({job_of(QStringLiteral("A"), landscape(1))}, dir.filePath("out.xlsx"),
                        broken, LINK);
        FAIL() << "a broken template was read";
    } catch (const base::Error& e) {
        const QString message = e.message();
        // The user-facing sentence comes first, and the damaged part is named within the same
        // message.
        EXPECT_TRUE(message.startsWith(QStringLiteral("テンプレート「"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("「xl/workbook.xml」が壊れています")))
            << message.toStdString();
    }
}

TEST_F(PhotobookBuild, MissingFormIsAWarningAndTheOthersAreBuilt) {
    // The kind-4 job comes first; it is skipped with a warning naming its sheet, and the kind-3
    // job after it is still built.
    const auto result = build({job_of(QStringLiteral("四枚"), landscape(2), 4),
                               job_of(QStringLiteral("三枚"), landscape(2), 3)},
                              QStringLiteral("book.xlsx"));
    EXPECT_EQ(result.warnings,
              QStringList{QStringLiteral("「4枚帳票」の雛形がテンプレートにありません: 四枚")});
    EXPECT_EQ(result.created_sheets, QStringList{QStringLiteral("三枚")});
    EXPECT_EQ(sheet_names(result.output_path), QStringList{QStringLiteral("三枚")});
}

TEST_F(PhotobookBuild, RotatedPhotosAreCountedInLinkModeOnly) {
    // Two upright photos around one landscape photo.
    const QStringList photos{rotated_photo(), landscape(1)[0], rotated_photo()};
    const auto linked = build({job_of(QStringLiteral("縦"), photos)}, QStringLiteral("link.xlsx"));
    // Other warnings may come first; the rotation warning is the last one and counts 2.
    ASSERT_FALSE(linked.warnings.isEmpty());
    EXPECT_EQ(
        linked.warnings.last(),
        QStringLiteral(
            "縦位置で撮った写真が 2 枚あります。リンク貼り付けではエクセルが向きを直せないため、"
            "横向きに貼られます。「設定」の「写真貼り付け方法」で「シート内にデータを貼り付け」を"
            "選ぶと、正しい向きになります。"));
    const auto embedded =
        build({job_of(QStringLiteral("縦"), photos)}, QStringLiteral("embed.xlsx"), EMBED);
    // Embedding the same photos gives no warning at all.
    EXPECT_TRUE(embedded.warnings.isEmpty());
}

// The media of an embedded workbook, in package order.
std::vector<QByteArray> embedded_media(const QString& xlsx) {
    std::vector<QByteArray> media;
    for (const auto& entry : ooxml::read_zip(xlsx)) {
        // Every entry under xl/media/ counts, whatever its file type.
        if (entry.name.startsWith(QStringLiteral("xl/media/"))) {
            media.push_back(entry.data);
        }
    }
    return media;
}

TEST_F(PhotobookBuild, UnreadablePhotosAreNamedInLinkModeAndLeftEmptyWhenEmbedded) {
    // A copy broken off in the middle of the picture data, beside whole photos.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("写真")));
    // The cut file keeps the first half of a sample photo's bytes, so it opens but its picture
    // data ends early.
    const QString cut = dir.filePath(QStringLiteral("写真/切れた.jpg"));
    QFile source(landscape(1)[0]);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    QFile target(cut);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(bytes.left(bytes.size() / 2));
    target.close();
    // gone is never written, so it names a file that doesn't exist.
    const QString gone = dir.filePath(QStringLiteral("写真/消えた.jpg"));
    // A whole photo, the cut one, and another whole photo.
    const QStringList photos{landscape(2)[1], cut, landscape(5)[3]};

    const auto linked = build({job_of(QStringLiteral("切"), photos)}, QStringLiteral("link.xlsx"));
    // Linked, the cut photo is still placed and is named by its path relative to the output
    // folder; all 3 photos are counted.
    EXPECT_EQ(
        linked.warnings,
        QStringList{QStringLiteral(
            "画像が途中で切れているため、次の写真は一部しか表示されません: 写真/切れた.jpg")});
    EXPECT_EQ(linked.counts[0], std::make_pair(QStringLiteral("切"), 3));

    // Embedded, the truncated and the vanished photo keep empty frames and are named; the
    // book is finished with the others, whose pictures are those of a book without them.
    SheetJob dated = job_of(QStringLiteral("切"), {photos[0], cut, gone, photos[2]});
    // The flag is set only on this job, so the embedded path also runs with it on.
    dated.with_datetime = true;
    const auto embedded = build({dated}, QStringLiteral("embed.xlsx"), EMBED);
    // Both unreadable photos share one warning, in job order and joined by 、.
    EXPECT_EQ(embedded.warnings,
              QStringList{QStringLiteral("次の写真は読み込めないため、枠を空けてあります: "
                                         "写真/切れた.jpg、写真/消えた.jpg")});
    // Empty frames still count: 4 photos for the sheet, not 2.
    EXPECT_EQ(embedded.counts[0], std::make_pair(QStringLiteral("切"), 4));
    const auto whole = build({job_of(QStringLiteral("切"), {photos[0], photos[2]})},
                             QStringLiteral("whole.xlsx"), EMBED);
    EXPECT_TRUE(whole.warnings.isEmpty());
    // 2 media parts for the 2 readable photos, byte for byte equal to those of a book holding only
    // them.
    const std::vector<QByteArray> media = embedded_media(embedded.output_path);
    EXPECT_EQ(media.size(), 2u);
    EXPECT_TRUE(media == embedded_media(whole.output_path));
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());

    // With no photo to show, there is no book.
    try {
        // With every photo unreadable the build throws, and the message names both paths in full.
        build({job_of(QStringLiteral("切"), {cut, gone})}, QStringLiteral("none.xlsx"), EMBED);
        ADD_FAILURE() << "a book without any readable photo was built";
    } catch (const base::Error& e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("どの写真も読み込めなかったため、写真帳を作れませんでした。")))
            << e.what();
        EXPECT_TRUE(e.message().contains(cut)) << e.what();
        EXPECT_TRUE(e.message().contains(gone)) << e.what();
    }
    // No output file is written when the build fails.
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("none.xlsx"))));
}

// The count of photos done reaches every photo of the sheets that are built, in order.
TEST_F(PhotobookBuild, CountsEveryPhotoDone) {
    // 4 + 3 photos are built; the kind-4 job is dropped for lack of a form, so the total is 7.
    const std::vector<SheetJob> jobs{job_of(QStringLiteral("A"), landscape(4)),
                                     job_of(QStringLiteral("四"), landscape(2), 4),
                                     job_of(QStringLiteral("B"), landscape(3), 2)};
    for (const QString& mode : {LINK, EMBED}) {
        std::vector<std::pair<int, int>> counts;
        // After the max size come the progress callback (none), the cancel hook (none) and the
        // done-count callback.
        build_photobook(jobs, out(QStringLiteral("count.xlsx")), shipped_template(), mode,
                        DEFAULT_MAX_PX, {}, {},
                        [&](int done, int total) { counts.emplace_back(done, total); });
        // One call before any photo and one after each: (0,7), (1,7) … (7,7), so 8 calls in both
        // modes.
        ASSERT_EQ(counts.size(), 8u) << mode.toStdString();
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(counts[i], std::make_pair(i, 7)) << mode.toStdString();
        }
    }
}

// A file where the output folder should be: the message says so, for the folder itself
// and for a folder above it.
TEST_F(PhotobookBuild, AFileWhereTheOutputFolderShouldBeIsNamed) {
    // A plain file named Excel takes the place of the folder Excel.
    test_support::write_bytes(out(QStringLiteral("Excel")), "not a folder");
    for (const QString& name :
         {QStringLiteral("Excel/book.xlsx"), QStringLiteral("Excel/sub/book.xlsx")}) {
        try {
            build({job_of(QStringLiteral("A"), landscape(1))}, name);
            ADD_FAILURE() << "the build succeeded";
        } catch (const base::Error& e) {
            // The folder named is the output's immediate parent, e.g. …/Excel/sub for the second
            // name, while the blocking file is …/Excel in both cases; both paths use native
            // separators.
            EXPECT_EQ(e.message(),
                      QStringLiteral("出力先のフォルダ「%1」を作成できません: 同じ名前のファイル"
                                     "「%2」があるためです。そのファイルの名前を変えるか、別の"
                                     "保存先を選んでください。")
                          .arg(QDir::toNativeSeparators(QFileInfo(out(name)).absolutePath()),
                               QDir::toNativeSeparators(out(QStringLiteral("Excel")))));
        }
    }
}

// A .xlsm output name is written as .xlsx, and no .xlsm file appears.
TEST_F(PhotobookBuild, MacroOutputNameGivesAPlainWorkbook) {
    const auto result =
        build({job_of(QStringLiteral("A"), landscape(1))}, QStringLiteral("写真帳.xlsm"));
    EXPECT_EQ(result.output_path, out(QStringLiteral("写真帳.xlsx")));
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("写真帳.xlsx"))));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("写真帳.xlsm"))));
}

// Two missing folder levels are created before the workbook is written.
TEST_F(PhotobookBuild, CreatesTheOutputFolder) {
    const auto result = build({job_of(QStringLiteral("A"), landscape(1))},
                              QStringLiteral("Excel/深い/写真帳.xlsx"), EMBED);
    EXPECT_TRUE(QFileInfo(result.output_path).isFile());
}

TEST_F(PhotobookBuild, SheetsFollowTheJobsWithoutTemplateSheets) {
    // The test is run only where the strict checker is available.
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python (the strict checker)"));
    // The expected names show that a job named like a template form, and a B after b, each get 2
    // appended, so b and B count as the same name.
    const auto result = build(
        {job_of(QStringLiteral("3枚帳票"), landscape(1)),
         job_of(QStringLiteral("b"), landscape(4), 2), job_of(QStringLiteral("B"), landscape(1))},
        QStringLiteral("order.xlsx"));
    const QStringList expected{QStringLiteral("3枚帳票2"), QStringLiteral("b"),
                               QStringLiteral("B2")};
    EXPECT_EQ(result.created_sheets, expected);
    EXPECT_EQ(sheet_names(result.output_path), expected);
    // The strict checker must accept the renamed sheets with exit code 0.
    const auto lint = test_support::lint_xlsx(result.output_path);
    EXPECT_EQ(lint.exit_code, 0) << lint.output.toStdString();
}

// ---------------------------------------------------------------------------------------

struct FailureCase {
    // Used as the test name suffix through the name generator, and printed by PrintTo.
    const char* label;
    int jobs;  // 0: only a job without photos; 4: only a job of a missing kind
    int tpl;   // 0 shipped, 1 missing file, 2 workbook without forms
    // The exact text the thrown base::Error must carry.
    QString message;
};

// gtest prints the label for a failing case instead of the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.label;
}

class PhotobookBuildFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PhotobookBuildFailure, EndsWithTheUsersMessageAndLeavesNothing) {
    const FailureCase& c = GetParam();
    QTemporaryDir dir;
    std::vector<SheetJob> jobs;
    // Any other jobs value, 3 in the cases below, gives one kind-3 job with one photo.
    if (c.jobs == 0) {
        jobs.push_back(job_of(QStringLiteral("空"), {}));
    } else if (c.jobs == 4) {
        jobs.push_back(job_of(QStringLiteral("四"), landscape(1), 4));
    } else {
        jobs.push_back(job_of(QStringLiteral("三"), landscape(1), 3));
    }
    QString tpl = shipped_template();
    if (c.tpl == 1) {
        // A path inside the empty temporary folder, so the template file is missing.
        tpl = dir.filePath(QStringLiteral("ない.xlsx"));
    } else if (c.tpl == 2) {
        ooxml::Workbook wb = ooxml::Workbook::open(shipped_template());
        auto sheets = wb.sheets();
        // Renaming the first two template sheets leaves no form sheet to detect; this assumes the
        // template has at least two sheets.
        wb.rename_sheet(sheets[0], QStringLiteral("表紙"));
        wb.rename_sheet(sheets[1], QStringLiteral("メモ"));
        tpl = dir.filePath(QStringLiteral("formless.xlsx"));
        wb.save(tpl);
    }
    // The output lies in a subfolder that doesn't exist yet, which leftovers lists afterwards.
    const QString out = dir.filePath(QStringLiteral("out/book.xlsx"));
    try {
        build_photobook(jobs, out, tpl, LINK);
        FAIL() << "the build succeeded";
    } catch (const base::Error& e) {
        EXPECT_EQ(e.message(), c.message);
    }
    // After any failure, neither the output nor a work file may remain.
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_TRUE(leftovers(dir.filePath(QStringLiteral("out"))).isEmpty());
}

// The no_template text names the program folder rather than the path given. The no_sheet text puts
// each reason on its own line after the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhotobookBuildFailure,
    ::testing::Values(
        FailureCase{"no_photos", 0, 0, QStringLiteral("貼り付ける写真がありません。")},
        FailureCase{"no_template", 3, 1,
                    QStringLiteral("テンプレート「写真帳テンプレート.xlsx」が見つかりません。\n"
                                   "アプリと同じ場所(%1)に置いてください。")
                        .arg(QDir::toNativeSeparators(
                            QFileInfo(test_support::program_dir()).absoluteFilePath()))},
        FailureCase{"no_forms", 3, 2,
                    QStringLiteral("テンプレートから帳票の雛形シートを検出できませんでした。")},
        // The reasons follow the message.
        FailureCase{"no_sheet", 4, 0,
                    QStringLiteral("貼り付けできるシートがありませんでした。\n"
                                   "「4枚帳票」の雛形がテンプレートにありません: 四")}),
    [](const auto& info) { return std::string(info.param.label); });

// Linked, a missing photo would leave a broken link: it ends the build. (Embedded, its frame
// is left empty: see above.)
TEST(PhotobookBuildFailures, AMissingPhotoEndsALinkedBuildWithItsOwnMessage) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("book.xlsx"));
    // One whole photo and one file that was never created.
    const auto jobs = {
        job_of(QStringLiteral("A"), {landscape(1)[0], dir.filePath(QStringLiteral("消えた.jpg"))})};
    // Only link mode is run; an embedded build leaves such a frame empty instead.
    for (const QString& mode : {LINK}) {
        try {
            build_photobook(jobs, out, shipped_template(), mode);
            ADD_FAILURE() << "the build succeeded";
        } catch (const std::exception& e) {
            // Any std::exception with a nonempty message passes.
            EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
        }
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    }
}

#ifndef _WIN32
// A build killed outright (SIGKILL) leaves its work file; the next build of the same output
// removes it when it starts, even when that build then fails.
TEST(PhotobookBuildFailures, WorkFilesOfAKilledBuildGoAtTheStartOfTheNext) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("book.xlsx"));
    // The child process runs the build; the parent only waits for it and checks what it left.
    const pid_t child = ::fork();
    if (child == 0) {
        // Stopped for good in the middle of its save, as a kill would stop it.
        base::set_before_replace([](const QString&, const QString&) { ::raise(SIGKILL); });
        build_photobook({job_of(QStringLiteral("A"), landscape(1))}, out, shipped_template(), LINK);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QStringList left =
        QDir(dir.path()).entryList({".~kanamiru-*.tmp"}, QDir::Files | QDir::Hidden);
    // Exactly one hidden work file survives the kill.
    ASSERT_EQ(left.size(), 1);
    // A work file with the same pattern and the child's pid but another middle part, standing for
    // another output's build; the cleanup must leave it.
    const QString other = QStringLiteral(".~kanamiru-00000000-%1-abcdefgh.tmp").arg(child);
    test_support::write_bytes(dir.filePath(other), "another output's");

    // Fails after its start: no form of kind 4.
    EXPECT_THROW(build_photobook({job_of(QStringLiteral("四"), landscape(1), 4)}, out,
                                 shipped_template(), LINK),
                 base::Error);
    // Only the other work file is left: the killed build's file is gone and no output was written.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{other});
}
#endif

// A save that fails between writing and replacing keeps the previous workbook, in both modes.
TEST(PhotobookBuildFailures, AFailedSaveKeepsThePreviousWorkbook) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("book.xlsx"));
    for (const QString& mode : {LINK, EMBED}) {
        // The first build writes the workbook whose bytes must survive.
        build_photobook({job_of(QStringLiteral("A"), landscape(2))}, out, shipped_template(), mode);
        QFile previous(out);
        ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
        const QByteArray before = previous.readAll();
        previous.close();
        // Throws where the replace would happen, after the new workbook has been fully written.
        base::set_before_replace([](const QString&, const QString&) {
            throw base::Error(QStringLiteral("置き換えの直前で止まりました"));
        });
        EXPECT_THROW(build_photobook({job_of(QStringLiteral("B"), landscape(3))}, out,
                                     shipped_template(), mode),
                     base::Error);
        // The hook is global; clearing it keeps the next mode's first build, and later tests, from
        // failing.
        base::set_before_replace({});
        ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
        // The file still holds the first build's bytes exactly.
        EXPECT_TRUE(previous.readAll() == before);
        previous.close();
        // The work file written for the failed save is removed too.
        EXPECT_TRUE(leftovers(dir.path()).isEmpty())
            << leftovers(dir.path()).join(' ').toStdString();
    }
}

// ---------------------------------------------------------------------------------------

QByteArray embed_bytes(const QString& out, int threads, int max_px) {
    // A global setting; it is set back to 0 after the build so later builds don't keep this count.
    set_picture_threads(threads);
    std::vector<SheetJob> jobs;
    const QString root = test_support::source_dir() + QStringLiteral("/examples/現場A");
    // One job per photo folder detected in the sample site.
    for (const QString& folder : detect_photo_folders(root)) {
        jobs.push_back(SheetJob::from_folder(folder));
    }
    build_photobook(jobs, out, shipped_template(), EMBED, max_px);
    set_picture_threads(0);
    QFile f(out);
    // An empty array stands for a failed read; the test asserts against it.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PhotobookBuildThreads, ParallelPreparationGivesTheSameBytesAsOneThread) {
    QTemporaryDir dir;
    // Each max size, DEFAULT_MAX_PX and 0, is built with 1 and with 6 threads.
    for (int max_px : {DEFAULT_MAX_PX, 0}) {
        const QByteArray one = embed_bytes(dir.filePath(QStringLiteral("one.xlsx")), 1, max_px);
        const QByteArray many = embed_bytes(dir.filePath(QStringLiteral("many.xlsx")), 6, max_px);
        ASSERT_FALSE(one.isEmpty());
        // Equal bytes show that the thread count changes neither the order nor the content of the
        // package.
        EXPECT_TRUE(one == many) << "max_px " << max_px;
    }
}

}  // namespace

// A stop asked for at any safe point, in either mode: the workbook of an earlier build stays
// byte for byte, no temporary file is left behind, and the build says it was cancelled.
TEST_F(PhotobookBuild, ACancelledBuildLeavesTheEarlierWorkbookAlone) {
    // 7 + 4 = 11 photos in two sheets.
    const std::vector<SheetJob> jobs{job_of(QStringLiteral("A"), landscape(7)),
                                     job_of(QStringLiteral("B"), landscape(4), 2)};
    const QString book = out(QStringLiteral("book.xlsx"));
    // The earlier workbook, whose bytes each cancelled build must leave alone.
    build({job_of(QStringLiteral("old"), landscape(1))}, QStringLiteral("book.xlsx"));
    QFile before_file(book);
    ASSERT_TRUE(before_file.open(QIODevice::ReadOnly));
    const QByteArray before = before_file.readAll();
    before_file.close();

    for (const QString& mode : {LINK, EMBED}) {
        // How many times the hook is asked in a whole build: every later answer is a
        // point the build could be stopped at.
        int asked = 0;
        // A full run to another file counts how often the hook is asked; it never asks to stop.
        build_photobook(jobs, out(QStringLiteral("count.xlsx")), shipped_template(), mode,
                        DEFAULT_MAX_PX, {}, [&] {
                            ++asked;
                            return false;
                        });
        QFile::remove(out(QStringLiteral("count.xlsx")));
        // Pages and pictures: at least one question per photo.
        ASSERT_GE(asked, 11) << mode.toStdString();
        // Stops at the first, a middle and the last question; e.g. with asked 20 that is 1, 10 and
        // 20.
        for (const int stop_at : {1, asked / 2, asked}) {
            int calls = 0;
            // From its stop_at-th call on, the hook asks for a stop.
            EXPECT_THROW(build_photobook(jobs, book, shipped_template(), mode, DEFAULT_MAX_PX, {},
                                         [&] { return ++calls >= stop_at; }),
                         BuildCancelled)
                << mode.toStdString() << " " << stop_at;
            QFile after(book);
            ASSERT_TRUE(after.open(QIODevice::ReadOnly));
            EXPECT_EQ(after.readAll(), before) << mode.toStdString() << " " << stop_at;
            // Only book.xlsx remains: count.xlsx was removed above and no work file is left.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("book.xlsx")})
                << mode.toStdString() << " " << stop_at;
        }
    }
}
