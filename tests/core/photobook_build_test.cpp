#include "core/photobook_build.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "base/error.h"
#include "base/write_replacing.h"
#include "core/ooxml/workbook.h"
#include "core/photos.h"
#include "support/build_checks.h"
#include "support/linux_tools.h"
#include "support/paths.h"
#include "support/processes.h"

using namespace photobook_core;

namespace {

const QString LINK = QString::fromUtf8(IMAGE_MODE_LINK);
const QString EMBED = QString::fromUtf8(IMAGE_MODE_EMBED);

QString shipped_template() {
    return test_support::source_dir() + QStringLiteral("/resources/写真帳テンプレート.xlsx");
}

QString sample_photo(const char* relative) {
    return test_support::source_dir() + QStringLiteral("/examples/現場A/") +
           QString::fromUtf8(relative);
}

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

QString rotated_photo() {
    return sample_photo("02_橋台A/橋台A_掘削.jpg");
}

QStringList sheet_names(const QString& xlsx) {
    QStringList names;
    ooxml::Workbook wb = ooxml::Workbook::open(xlsx);
    for (const auto& ws : wb.sheets()) {
        names << ws.name();
    }
    return names;
}

QStringList leftovers(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("*.build.xlsx"), QStringLiteral("*.tmp")},
                               QDir::Files | QDir::Hidden);
}

class PhotobookBuild : public ::testing::Test {
  protected:
    QString out(const QString& name) const { return dir.filePath(name); }
    BuildResult build(const std::vector<SheetJob>& jobs, const QString& out_name,
                      const QString& mode = LINK, std::optional<QString> tpl = shipped_template()) {
        return build_photobook(jobs, out(out_name), tpl, mode, DEFAULT_MAX_PX,
                               [this](const QString& text) { progress << text; });
    }
    QTemporaryDir dir;
    QStringList progress;
};

TEST_F(PhotobookBuild, DropsJobsWithoutPhotosAndReportsEachStep) {
    const auto result =
        build({job_of(QStringLiteral("A"), {}), job_of(QStringLiteral("B"), landscape(5))},
              QStringLiteral("book.xlsx"));
    EXPECT_EQ(result.output_path, out(QStringLiteral("book.xlsx")));
    EXPECT_EQ(result.created_sheets, QStringList{QStringLiteral("B")});
    ASSERT_EQ(result.counts.size(), 1u);
    EXPECT_EQ(result.counts[0], std::make_pair(QStringLiteral("B"), 5));
    EXPECT_TRUE(result.warnings.isEmpty());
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

TEST_F(PhotobookBuild, MissingFormIsAWarningAndTheOthersAreBuilt) {
    const auto result = build({job_of(QStringLiteral("四枚"), landscape(2), 4),
                               job_of(QStringLiteral("三枚"), landscape(2), 3)},
                              QStringLiteral("book.xlsx"));
    EXPECT_EQ(result.warnings,
              QStringList{QStringLiteral("「4枚帳票」の雛形がテンプレートにありません: 四枚")});
    EXPECT_EQ(result.created_sheets, QStringList{QStringLiteral("三枚")});
    EXPECT_EQ(sheet_names(result.output_path), QStringList{QStringLiteral("三枚")});
}

TEST_F(PhotobookBuild, RotatedPhotosAreCountedInLinkModeOnly) {
    const QStringList photos{rotated_photo(), landscape(1)[0], rotated_photo()};
    const auto linked = build({job_of(QStringLiteral("縦"), photos)}, QStringLiteral("link.xlsx"));
    ASSERT_FALSE(linked.warnings.isEmpty());
    EXPECT_EQ(
        linked.warnings.last(),
        QStringLiteral(
            "縦位置で撮った写真が 2 枚あります。リンク貼り付けではエクセルが向きを直せないため、"
            "横向きに貼られます。設定で「シート内にデータを貼り付け」か「データ貼付け後に縮小」"
            "を選ぶと、正しい向きになります。"));
    const auto embedded =
        build({job_of(QStringLiteral("縦"), photos)}, QStringLiteral("embed.xlsx"), EMBED);
    EXPECT_TRUE(embedded.warnings.isEmpty());
}

TEST_F(PhotobookBuild, MacroOutputNameGivesAPlainWorkbook) {
    const auto result =
        build({job_of(QStringLiteral("A"), landscape(1))}, QStringLiteral("写真帳.xlsm"));
    EXPECT_EQ(result.output_path, out(QStringLiteral("写真帳.xlsx")));
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("写真帳.xlsx"))));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("写真帳.xlsm"))));
}

TEST_F(PhotobookBuild, CreatesTheOutputFolder) {
    const auto result = build({job_of(QStringLiteral("A"), landscape(1))},
                              QStringLiteral("Excel/深い/写真帳.xlsx"), EMBED);
    EXPECT_TRUE(QFileInfo(result.output_path).isFile());
}

TEST_F(PhotobookBuild, SheetsFollowTheJobsWithoutTemplateSheets) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python (the strict checker)"));
    const auto result = build(
        {job_of(QStringLiteral("3枚帳票"), landscape(1)),
         job_of(QStringLiteral("b"), landscape(4), 2), job_of(QStringLiteral("B"), landscape(1))},
        QStringLiteral("order.xlsx"));
    const QStringList expected{QStringLiteral("3枚帳票2"), QStringLiteral("b"),
                               QStringLiteral("B2")};
    EXPECT_EQ(result.created_sheets, expected);
    EXPECT_EQ(sheet_names(result.output_path), expected);
    const auto lint = test_support::lint_xlsx(result.output_path);
    EXPECT_EQ(lint.exit_code, 0) << lint.output.toStdString();
}

// ---------------------------------------------------------------------------------------

struct FailureCase {
    const char* label;
    int jobs;  // 0: only a job without photos; 4: only a job of a missing kind
    int tpl;   // 0 shipped, 1 missing file, 2 workbook without forms
    QString message;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.label;
}

class PhotobookBuildFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PhotobookBuildFailure, EndsWithTheUsersMessageAndLeavesNothing) {
    const FailureCase& c = GetParam();
    QTemporaryDir dir;
    std::vector<SheetJob> jobs;
    if (c.jobs == 0) {
        jobs.push_back(job_of(QStringLiteral("空"), {}));
    } else if (c.jobs == 4) {
        jobs.push_back(job_of(QStringLiteral("四"), landscape(1), 4));
    } else {
        jobs.push_back(job_of(QStringLiteral("三"), landscape(1), 3));
    }
    QString tpl = shipped_template();
    if (c.tpl == 1) {
        tpl = dir.filePath(QStringLiteral("ない.xlsx"));
    } else if (c.tpl == 2) {
        ooxml::Workbook wb = ooxml::Workbook::open(shipped_template());
        auto sheets = wb.sheets();
        wb.rename_sheet(sheets[0], QStringLiteral("表紙"));
        wb.rename_sheet(sheets[1], QStringLiteral("メモ"));
        tpl = dir.filePath(QStringLiteral("formless.xlsx"));
        wb.save(tpl);
    }
    const QString out = dir.filePath(QStringLiteral("out/book.xlsx"));
    try {
        build_photobook(jobs, out, tpl, LINK);
        FAIL() << "the build succeeded";
    } catch (const base::Error& e) {
        EXPECT_EQ(e.message(), c.message);
    }
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_TRUE(leftovers(dir.filePath(QStringLiteral("out"))).isEmpty());
}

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

TEST(PhotobookBuildFailures, AMissingPhotoEndsTheBuildWithItsOwnMessage) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("book.xlsx"));
    const auto jobs = {
        job_of(QStringLiteral("A"), {landscape(1)[0], dir.filePath(QStringLiteral("消えた.jpg"))})};
    for (const QString& mode : {LINK, EMBED}) {
        try {
            build_photobook(jobs, out, shipped_template(), mode);
            ADD_FAILURE() << "the build succeeded";
        } catch (const std::exception& e) {
            EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
        }
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    }
}

// A save that fails between writing and replacing keeps the previous workbook, in both modes.
TEST(PhotobookBuildFailures, AFailedSaveKeepsThePreviousWorkbook) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("book.xlsx"));
    for (const QString& mode : {LINK, EMBED}) {
        build_photobook({job_of(QStringLiteral("A"), landscape(2))}, out, shipped_template(), mode);
        QFile previous(out);
        ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
        const QByteArray before = previous.readAll();
        previous.close();
        base::set_before_replace([](const QString&, const QString&) {
            throw base::Error(QStringLiteral("置き換えの直前で止まりました"));
        });
        EXPECT_THROW(build_photobook({job_of(QStringLiteral("B"), landscape(3))}, out,
                                     shipped_template(), mode),
                     base::Error);
        base::set_before_replace({});
        ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
        EXPECT_TRUE(previous.readAll() == before);
        previous.close();
        EXPECT_TRUE(leftovers(dir.path()).isEmpty())
            << leftovers(dir.path()).join(' ').toStdString();
    }
}

// ---------------------------------------------------------------------------------------

QByteArray embed_bytes(const QString& out, int threads, int max_px) {
    set_picture_threads(threads);
    std::vector<SheetJob> jobs;
    const QString root = test_support::source_dir() + QStringLiteral("/examples/現場A");
    for (const QString& folder : detect_photo_folders(root)) {
        jobs.push_back(SheetJob::from_folder(folder));
    }
    build_photobook(jobs, out, shipped_template(), EMBED, max_px);
    set_picture_threads(0);
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PhotobookBuildThreads, ParallelPreparationGivesTheSameBytesAsOneThread) {
    QTemporaryDir dir;
    for (int max_px : {DEFAULT_MAX_PX, 0}) {
        const QByteArray one = embed_bytes(dir.filePath(QStringLiteral("one.xlsx")), 1, max_px);
        const QByteArray many = embed_bytes(dir.filePath(QStringLiteral("many.xlsx")), 6, max_px);
        ASSERT_FALSE(one.isEmpty());
        EXPECT_TRUE(one == many) << "max_px " << max_px;
    }
}

}  // namespace
