#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sstream>

#include "core/ooxml/zip_archive.h"
#include "support/build_checks.h"
#include "support/linux_tools.h"
#include "support/paths.h"
#include "support/processes.h"

namespace {

struct Output {
    int code = -1;
    QStringList lines;
};

Output run_cli(const QStringList& folders) {
    std::ostringstream out;
    Output result;
    result.code = photobook_cli::run_command_line(
        QStringList{QStringLiteral("/usr/bin/kanamiru-photobook")} + folders, out);
    result.lines = QString::fromStdString(out.str()).split(QLatin1Char('\n'));
    if (!result.lines.isEmpty() && result.lines.last().isEmpty()) {
        result.lines.removeLast();
    }
    return result;
}

TEST(CommandLine, WithoutFoldersPrintsTheCallFormAndFails) {
    const Output out = run_cli({});
    EXPECT_EQ(out.code, 1);
    ASSERT_FALSE(out.lines.isEmpty());
    EXPECT_TRUE(out.lines[0].contains(
        QStringLiteral("kanamiru-photobook [オプション] フォルダ [フォルダ ...]")))
        << out.lines[0].toStdString();
}

TEST(CommandLine, BuildsTheSampleBesideItAndGoesOnAfterAFailedFolder) {
    QTemporaryDir dir;
    const QString site = test_support::build::copy_sample(dir.path());
    const QString empty = dir.filePath(QStringLiteral("空"));
    QDir().mkpath(empty);

    const Output out = run_cli({empty, site});
    EXPECT_EQ(out.code, 0);
    const QString book = dir.filePath(QStringLiteral("Excel/現場A_写真帳.xlsx"));
    const QStringList expected{
        QStringLiteral("NG %1: 写真フォルダが見つかりません").arg(empty),
        QStringLiteral("  テンプレートを読み込み中: 写真帳テンプレート.xlsx"),
        QStringLiteral("  01_全景: 写真 3 枚"),
        QStringLiteral("  02_橋台A: 写真 4 枚"),
        QStringLiteral("  03_配筋: 写真 3 枚"),
        QStringLiteral("  保存中..."),
        QStringLiteral("  画像を配置中..."),
        QStringLiteral("  完了: 現場A_写真帳.xlsx"),
        QStringLiteral("OK -> %1").arg(QDir::toNativeSeparators(book)),
        QStringLiteral(
            "   ! 縦位置で撮った写真が 1 "
            "枚あります。リンク貼り付けではエクセルが向きを直せないため、"
            "横向きに貼られます。設定で「シート内にデータを貼り付け」か「データ貼付け後に縮小」"
            "を選ぶと、正しい向きになります。")};
    EXPECT_EQ(out.lines, expected) << out.lines.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(book).isFile());
}

TEST(CommandLine, EmbedPutsThePicturesInsideTheBook) {
    QTemporaryDir dir;
    const QString site = test_support::build::copy_sample(dir.path());

    const Output out = run_cli({QStringLiteral("--embed"), site});
    EXPECT_EQ(out.code, 0);
    const QString book = dir.filePath(QStringLiteral("Excel/現場A_写真帳.xlsx"));
    EXPECT_TRUE(out.lines.contains(QStringLiteral("OK -> %1").arg(QDir::toNativeSeparators(book))))
        << out.lines.join('\n').toStdString();
    // Embedded pictures turn upright, so the warning about portrait photos is not given.
    for (const QString& line : out.lines) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("   ! "))) << line.toStdString();
    }

    int media = 0;
    for (const auto& entry : ooxml::read_zip(book)) {
        media += entry.name.startsWith(QStringLiteral("xl/media/")) ? 1 : 0;
        if (entry.name.endsWith(QStringLiteral(".rels"))) {
            EXPECT_FALSE(entry.data.contains("TargetMode=\"External\""))
                << entry.name.toStdString();
        }
    }
    EXPECT_EQ(media, 10);
}

TEST(CommandLine, AFailedBuildPrintsNGWithTheMessage) {
    QTemporaryDir dir;
    const QString site = dir.filePath(QStringLiteral("現場B"));
    QDir().mkpath(site + QStringLiteral("/01_全景"));
    QFile broken(site + QStringLiteral("/01_全景/壊れた.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    // A trailing separator names the same folder.
    const Output out = run_cli({site + QStringLiteral("/")});
    EXPECT_EQ(out.code, 0);
    ASSERT_FALSE(out.lines.isEmpty());
    EXPECT_TRUE(out.lines.last().startsWith(QStringLiteral("NG %1/: ").arg(site)))
        << out.lines.last().toStdString();
    EXPECT_GT(out.lines.last().size(), QStringLiteral("NG %1/: ").arg(site).size());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Excel/現場B_写真帳.xlsx"))));
}

// The embedded pictures of a workbook: their count and the longest side among them.
struct Media {
    int count = -1;
    int longest = 0;
};

Media embedded_media(const QString& book) {
    const auto run = test_support::run_program(
        test_support::system_python(),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sys, zipfile, io\n"
             "from PIL import Image\n"
             "z = zipfile.ZipFile(sys.argv[1])\n"
             "m = [n for n in z.namelist() if n.startswith('xl/media/')]\n"
             "print(len(m), max([max(Image.open(io.BytesIO(z.read(n))).size) for n in m] "
             "or [0]))\n"),
         book});
    Media media;
    const QStringList parts = run.output.trimmed().split(QLatin1Char(' '));
    if (run.exit_code == 0 && parts.size() == 2) {
        media.count = parts[0].toInt();
        media.longest = parts[1].toInt();
    }
    return media;
}

TEST(CommandLine, HelpVersionAndBadOptions) {
    struct Case {
        QStringList args;
        int code;
        QString first_line_has;
        bool usage;
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, QStringLiteral("使い方:"), true},
        {{QStringLiteral("-h")}, 0, QStringLiteral("使い方:"), true},
        {{QStringLiteral("--version")}, 0, QStringLiteral("kanamiru-photobook 1."), false},
        {{QStringLiteral("--no-such-option"), QStringLiteral("x")},
         2,
         QStringLiteral("エラー:"),
         true},
        {{QStringLiteral("--max-px"), QStringLiteral("1000"), QStringLiteral("x")},
         2,
         QStringLiteral("--max-px"),
         true},
        {{QStringLiteral("--template")}, 2, QStringLiteral("エラー:"), true},
        {{QStringLiteral("--embed")}, 1, QStringLiteral("使い方:"), true},
    };
    for (const Case& c : cases) {
        const Output out = run_cli(c.args);
        const std::string name = c.args.join(' ').toStdString();
        EXPECT_EQ(out.code, c.code) << name;
        ASSERT_FALSE(out.lines.isEmpty()) << name;
        EXPECT_TRUE(out.lines[0].contains(c.first_line_has))
            << name << ": " << out.lines[0].toStdString();
        EXPECT_EQ(out.lines.join('\n').contains(QStringLiteral("--fail-exit")), c.usage) << name;
    }
}

TEST(CommandLine, EmbedWithSizeTemplateAndOutputFolder) {
    QTemporaryDir dir;
    const QString site = test_support::build::copy_sample(dir.path());
    const QString other_template = dir.filePath(QStringLiteral("別の帳票.xlsx"));
    ASSERT_TRUE(QFile::copy(
        test_support::program_dir() + QStringLiteral("/resources/写真帳テンプレート.xlsx"),
        other_template));
    const QString out_dir = dir.filePath(QStringLiteral("出力/夜間"));

    const Output out = run_cli({QStringLiteral("--embed"), QStringLiteral("--max-px"),
                                QStringLiteral("200"), QStringLiteral("--template"), other_template,
                                QStringLiteral("--out"), out_dir, site});
    ASSERT_EQ(out.code, 0) << out.lines.join('\n').toStdString();
    EXPECT_TRUE(out.lines.contains(QStringLiteral("  テンプレートを読み込み中: 別の帳票.xlsx")))
        << out.lines.join('\n').toStdString();
    const QString book = QDir(out_dir).filePath(QStringLiteral("現場A_写真帳.xlsx"));
    EXPECT_TRUE(out.lines.contains(QStringLiteral("OK -> %1").arg(QDir::toNativeSeparators(book))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Excel"))));

    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(
        QStringLiteral("python (pictures in the package, strict check)"));
    const Media media = embedded_media(book);
    EXPECT_EQ(media.count, 10);
    EXPECT_GT(media.longest, 0);
    EXPECT_LE(media.longest, 200);
    const auto lint = test_support::lint_xlsx(book);
    EXPECT_EQ(lint.exit_code, 0) << lint.output.toStdString();
}

TEST(CommandLine, DoubleDashAndFailExit) {
    QTemporaryDir dir;
    const QString site = test_support::build::copy_sample(dir.path());
    const QString dashed = dir.filePath(QStringLiteral("-現場"));
    ASSERT_TRUE(QDir().rename(site, dashed));
    const QString empty = dir.filePath(QStringLiteral("空"));
    QDir().mkpath(empty);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());

    // A folder that begins with "-" is taken as a folder after "--" only.
    const Output refused = run_cli({QStringLiteral("-現場")});
    EXPECT_EQ(refused.code, 2);
    const Output built = run_cli({QStringLiteral("--"), QStringLiteral("-現場")});
    EXPECT_EQ(built.code, 0);
    const QString book = dir.filePath(QStringLiteral("Excel/-現場_写真帳.xlsx"));
    EXPECT_TRUE(QFileInfo(book).isFile()) << built.lines.join('\n').toStdString();

    // A failed folder counts only when asked for, and never stops the others.
    EXPECT_EQ(run_cli({empty}).code, 0);
    const Output failing = run_cli(
        {QStringLiteral("--fail-exit"), empty, QStringLiteral("--"), QStringLiteral("-現場")});
    EXPECT_EQ(failing.code, 1);
    EXPECT_TRUE(failing.lines.last().startsWith(QStringLiteral("OK -> ")) ||
                failing.lines.join('\n').contains(QStringLiteral("OK -> ")));
    EXPECT_EQ(
        run_cli({QStringLiteral("--fail-exit"), QStringLiteral("--"), QStringLiteral("-現場")})
            .code,
        0);
    QDir::setCurrent(previous);

    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python (the strict checker)"));
    const auto lint = test_support::lint_xlsx(book);
    EXPECT_EQ(lint.exit_code, 0) << lint.output.toStdString();
}

}  // namespace

namespace {

TEST(CommandLinePdf, WritesThePrintedPagesBesideTheWorkbook) {
    QTemporaryDir dir;
    const QString site = test_support::build::copy_sample(dir.path());
    const Output out = run_cli({QStringLiteral("--pdf"), site});
    EXPECT_EQ(out.code, 0);
    const QString pdf = dir.filePath(QStringLiteral("Excel/現場A_写真帳.pdf"));
    EXPECT_TRUE(out.lines.contains(QStringLiteral("OK -> %1").arg(QDir::toNativeSeparators(pdf))))
        << out.lines.join(u'\n').toStdString();
    EXPECT_TRUE(out.lines.contains(QStringLiteral("  PDF 完了: 現場A_写真帳.pdf")));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Excel/現場A_写真帳.xlsx"))));
}

TEST(CommandLinePdf, APdfThatFailsKeepsTheWorkbookAndFailsTheFolder) {
    QTemporaryDir dir;
    const QString site = test_support::build::copy_sample(dir.path());
    // A folder where the PDF should go cannot be replaced by a file.
    QDir().mkpath(dir.filePath(QStringLiteral("Excel/現場A_写真帳.pdf")));
    const Output out = run_cli({QStringLiteral("--pdf"), QStringLiteral("--fail-exit"), site});
    EXPECT_EQ(out.code, 1);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Excel/現場A_写真帳.xlsx"))));
    ASSERT_FALSE(out.lines.isEmpty());
    EXPECT_TRUE(out.lines.last().startsWith(
        QStringLiteral("   ! PDF を作成できませんでした (ブックはできています): ")))
        << out.lines.last().toStdString();
}

}  // namespace
