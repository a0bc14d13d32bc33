/*
 * Tests the command line in-process by calling photobook_cli::run_command_line with a program path
 * in front of the arguments, capturing what it prints in a string stream, and splitting that into
 * lines. Most tests copy the sample site into a temporary folder, run it with options such as
 * --embed, --max-px, --template, --out, --pdf, --fail-exit and --, and check the exit code, the
 * printed lines and the files written in the Excel folder beside the site or in the chosen output
 * folder. Deeper checks open the workbook as a zip archive, or pass it to a system Python for
 * picture sizes, pypdf reading or a strict lint. Three PDF tests start the built executable as a
 * separate process so that standard error and environment variables can be observed.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <sstream>

#include "core/ooxml/zip_archive.h"
#include "support/build_checks.h"
#include "support/linux_tools.h"
#include "support/paths.h"
#include "support/processes.h"

namespace {

// What one in-process run returned: its exit code, which stays -1 until run_cli sets it, and its
// printed lines.
struct Output {
    int code = -1;
    QStringList lines;
};

// The fixed first argument stands in for argv[0], so the folders and options start at index 1, as
// they would in a real call.
Output run_cli(const QStringList& folders) {
    std::ostringstream out;
    Output result;
    result.code = photobook_cli::run_command_line(
        QStringList{QStringLiteral("/usr/bin/kanamiru-photobook")} + folders, out);
    result.lines = QString::fromStdString(out.str()).split(QLatin1Char('\n'));
    // A final newline leaves one empty piece after the split: "a\nb\n" splits to ["a", "b", ""]
    // and becomes ["a", "b"], and empty output becomes an empty list.
    if (!result.lines.isEmpty() && result.lines.last().isEmpty()) {
        result.lines.removeLast();
    }
    return result;
}

// Called with no folder at all, the run fails with code 1 and prints the call form first.
TEST(CommandLine, WithoutFoldersPrintsTheCallFormAndFails) {
    const Output out = run_cli({});
    EXPECT_EQ(out.code, 1);
    ASSERT_FALSE(out.lines.isEmpty());
    EXPECT_TRUE(out.lines[0].contains(
        QStringLiteral("kanamiru-photobook [オプション] フォルダ [フォルダ ...]")))
        << out.lines[0].toStdString();
}

// The empty folder comes first, so this checks that its failure is printed as NG and the sample is
// still built. The exit code stays 0 because --fail-exit is not given. The whole output is
// compared line for line, so any change in wording or order breaks it.
TEST(CommandLine, BuildsTheSampleBesideItAndGoesOnAfterAFailedFolder) {
    QTemporaryDir dir;
    const QString site = test_support::build::copy_sample(dir.path());
    const QString empty = dir.filePath(QStringLiteral("空"));
    QDir().mkpath(empty);

    const Output out = run_cli({empty, site});
    EXPECT_EQ(out.code, 0);
    const QString book = dir.filePath(QStringLiteral("Excel/現場A_写真帳.xlsx"));
    // The sample's folder counts 3 + 4 + 3 give the 10 pictures the other tests expect. The
    // portrait warning is printed after the OK line.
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
            "横向きに貼られます。「設定」の「写真貼り付け方法」で「シート内にデータを貼り付け」を"
            "選ぶと、正しい向きになります。")};
    EXPECT_EQ(out.lines, expected) << out.lines.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(book).isFile());
}

// With --embed the pictures are stored in the workbook rather than linked.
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

    // Counts the zip entries under xl/media/, one for each of the sample's 10 photos.
    int media = 0;
    for (const auto& entry : ooxml::read_zip(book)) {
        media += entry.name.startsWith(QStringLiteral("xl/media/")) ? 1 : 0;
        // A relationship with TargetMode="External" would point at a file outside the package,
        // meaning a picture that was linked rather than embedded.
        if (entry.name.endsWith(QStringLiteral(".rels"))) {
            EXPECT_FALSE(entry.data.contains("TargetMode=\"External\""))
                << entry.name.toStdString();
        }
    }
    EXPECT_EQ(media, 10);
}

// A folder holding only an unreadable .jpg must fail, print NG with the path exactly as it was
// given, and write no workbook.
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
    // Without --fail-exit a failed folder does not change the exit code.
    EXPECT_EQ(out.code, 0);
    ASSERT_FALSE(out.lines.isEmpty());
    EXPECT_TRUE(out.lines.last().startsWith(QStringLiteral("NG %1/: ").arg(site)))
        << out.lines.last().toStdString();
    // Being longer than the prefix proves that a message follows "NG <folder>/: ".
    EXPECT_GT(out.lines.last().size(), QStringLiteral("NG %1/: ").arg(site).size());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Excel/現場B_写真帳.xlsx"))));
}

// The embedded pictures of a workbook: their count and the longest side among them.
struct Media {
    // count stays -1 when the Python run fails or does not print exactly two numbers.
    int count = -1;
    int longest = 0;
};

// Runs a Python snippet that uses PIL to open every xl/media/ entry and prints the count and the
// longest side among them, or 0 when there are none. Output "10 200" gives count 10 and longest
// 200.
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
    // Any other output leaves the defaults, so a broken run fails the count check instead of
    // passing by chance.
    if (run.exit_code == 0 && parts.size() == 2) {
        media.count = parts[0].toInt();
        media.longest = parts[1].toInt();
    }
    return media;
}

// Each case gives arguments, the expected exit code, text that the first line must hold, and
// whether the usage text must appear. Help and version exit with 0, bad or incomplete options with
// 2, and --embed with no folder with 1.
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
        // The usage text is recognised by the --fail-exit option it lists, so usage is true
        // exactly when that option is mentioned anywhere in the output.
        EXPECT_EQ(out.lines.join('\n').contains(QStringLiteral("--fail-exit")), c.usage) << name;
    }
}

// Combines every build option. The template is a renamed copy of the shipped one, so the progress
// line must name the copy. The output folder is two levels deep and does not exist beforehand.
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
    // With --out no Excel folder is made beside the site.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Excel"))));

    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(
        QStringLiteral("python (pictures in the package, strict check)"));
    // Ten pictures, each with its longest side at most 200 and above 0, show that --max-px shrank
    // the embedded images without dropping any.
    const Media media = embedded_media(book);
    EXPECT_EQ(media.count, 10);
    EXPECT_GT(media.longest, 0);
    EXPECT_LE(media.longest, 200);
    const auto lint = test_support::lint_xlsx(book);
    EXPECT_EQ(lint.exit_code, 0) << lint.output.toStdString();
}

TEST(CommandLine, DoubleDashAndFailExit) {
    QTemporaryDir dir;
    // The site is renamed to begin with "-". The current directory is moved to the temporary
    // folder so that the relative name "-現場" resolves to it.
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
    // After "--" the same name is taken as a folder, and the workbook takes its name from the
    // folder.
    EXPECT_EQ(built.code, 0);
    const QString book = dir.filePath(QStringLiteral("Excel/-現場_写真帳.xlsx"));
    EXPECT_TRUE(QFileInfo(book).isFile()) << built.lines.join('\n').toStdString();

    // A failed folder counts only when asked for, and never stops the others.
    EXPECT_EQ(run_cli({empty}).code, 0);
    // With --fail-exit the empty folder makes the code 1, yet the folder after "--" is still built
    // and reported OK.
    const Output failing = run_cli(
        {QStringLiteral("--fail-exit"), empty, QStringLiteral("--"), QStringLiteral("-現場")});
    EXPECT_EQ(failing.code, 1);
    EXPECT_TRUE(failing.lines.last().startsWith(QStringLiteral("OK -> ")) ||
                failing.lines.join('\n').contains(QStringLiteral("OK -> ")));
    // With --fail-exit and only a successful folder, the code stays 0.
    EXPECT_EQ(
        run_cli({QStringLiteral("--fail-exit"), QStringLiteral("--"), QStringLiteral("-現場")})
            .code,
        0);
    // The directory is restored before the tool-dependent lint, so later tests run in the original
    // current directory.
    QDir::setCurrent(previous);

    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python (the strict checker)"));
    const auto lint = test_support::lint_xlsx(book);
    EXPECT_EQ(lint.exit_code, 0) << lint.output.toStdString();
}

}  // namespace

namespace {

// --pdf writes a PDF with the workbook's base name beside it and keeps the workbook too.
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
    // Reading five bytes and comparing them with "%PDF-" checks only the file header, not whether
    // the PDF is complete.
    EXPECT_TRUE(file.read(5) == "%PDF-");
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Excel/現場A_写真帳.xlsx"))));
}

TEST(CommandLinePdf, APdfThatFailsKeepsTheWorkbookAndFailsTheFolder) {
    QTemporaryDir dir;
    const QString site = test_support::build::copy_sample(dir.path());
    // A folder where the PDF should go cannot be replaced by a file.
    QDir().mkpath(dir.filePath(QStringLiteral("Excel/現場A_写真帳.pdf")));
    // With --fail-exit a PDF that cannot be written fails the folder with code 1, but the workbook
    // built before it stays in place.
    const Output out = run_cli({QStringLiteral("--pdf"), QStringLiteral("--fail-exit"), site});
    EXPECT_EQ(out.code, 1);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Excel/現場A_写真帳.xlsx"))));
    ASSERT_FALSE(out.lines.isEmpty());
    EXPECT_TRUE(out.lines.last().startsWith(
        QStringLiteral("NG %1: PDF を作成できませんでした (ブックはできています): ").arg(site)))
        << out.lines.last().toStdString();
}

// The program prints its own lines only: no notice of Qt's on standard error, also when the
// session has no runtime folder (cron, ssh, a service).
TEST(CommandLinePdf, StandardErrorStaysQuietWithoutARuntimeFolder) {
    // Runs the real executable from the tests' own directory and skips when it is not there.
    const QString program =
        QCoreApplication::applicationDirPath() + QStringLiteral("/kanamiru-photobook");
    if (!QFileInfo(program).isExecutable()) {
        GTEST_SKIP() << "kanamiru-photobook is not built beside the tests";
    }
    QTemporaryDir dir;
    const QString site = test_support::build::copy_sample(dir.path());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing XDG_RUNTIME_DIR reproduces a session without a runtime folder. Removing
    // QT_QPA_PLATFORM leaves the choice of platform to the program itself.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(program, {QStringLiteral("--pdf"), site});
    // A two-minute limit: a hang fails the test rather than blocking the suite.
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("PDF 完了: 現場A_写真帳.pdf"))) << out.toStdString();
    // Standard error must be exactly empty, not just free of errors.
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
}

// Asked through the environment, the PDF's time goes to standard error as one line; the
// lines on standard output are those of a run without it.
TEST(CommandLinePdf, PdfTimeOnRequestOnStandardErrorOnly) {
    const QString program =
        QCoreApplication::applicationDirPath() + QStringLiteral("/kanamiru-photobook");
    if (!QFileInfo(program).isExecutable()) {
        GTEST_SKIP() << "kanamiru-photobook is not built beside the tests";
    }
    QTemporaryDir dir;
    const QString site = test_support::build::copy_sample(dir.path());
    // The variable is removed first in both runs, so a value inherited from the test's own
    // environment cannot turn timing on in the plain run.
    const auto run = [&](bool asked) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QString::fromLatin1(photobook_cli::PDF_TIME_VARIABLE));
        if (asked) {
            env.insert(QString::fromLatin1(photobook_cli::PDF_TIME_VARIABLE), QStringLiteral("1"));
        }
        process.setProcessEnvironment(env);
        process.start(program, {QStringLiteral("--pdf"), site});
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0);
        return std::pair{QString::fromUtf8(process.readAllStandardOutput()),
                         QString::fromUtf8(process.readAllStandardError())};
    };
    const auto [plain_out, plain_err] = run(false);
    const auto [timed_out, timed_err] = run(true);
    EXPECT_TRUE(plain_out.contains(QStringLiteral("PDF 完了"))) << plain_out.toStdString();
    // Timing must not change standard output at all.
    EXPECT_EQ(timed_out, plain_out);
    EXPECT_EQ(plain_err, QString());
    // The whole of standard error must be one line, for example "pdf: 1.234 s, 0.987 s cpu\n",
    // with three decimals in each time.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^pdf: \\d+\\.\\d{3} s, \\d+\\.\\d{3} s cpu\n$"))
                    .match(timed_err)
                    .hasMatch())
        << timed_err.toStdString();
}

// The shipped template with its 3枚帳票 form (sheet2.xml) changed by each replacement.
QString hostile_template(const QString& dir,
                         const std::vector<std::pair<const char*, const char*>>& edits) {
    // Reads the template from the source tree and rewrites only xl/worksheets/sheet2.xml. Each
    // edit is a regular expression applied to the whole XML in turn, replacing every match; all
    // other entries are written back unchanged.
    std::vector<ooxml::ZipEntry> entries = ooxml::read_zip(
        test_support::source_dir() + QStringLiteral("/resources/写真帳テンプレート.xlsx"));
    for (ooxml::ZipEntry& entry : entries) {
        if (entry.name == QLatin1String("xl/worksheets/sheet2.xml")) {
            QString xml = QString::fromUtf8(entry.data);
            for (const auto& [pattern, replacement] : edits) {
                xml.replace(QRegularExpression(QString::fromUtf8(pattern)),
                            QString::fromUtf8(replacement));
            }
            entry.data = xml.toUtf8();
        }
    }
    const QString path = QDir(dir).filePath(QStringLiteral("hostile.xlsx"));
    ooxml::write_zip(path, entries);
    return path;
}

// Hostile forms for the PDF: numbers no printer can follow. Each is refused with a failure
// naming the form, or printed to a PDF a second reader (pypdf) opens; never a PDF reported
// good that readers refuse, never a page for every cell, never a work file left behind.
TEST(CommandLinePdf, HostileFormsAreRefusedOrPrintedReadably) {
    // Matches the whole self-closing pageMargins element, so a replacement swaps all six
    // attributes at once.
    const char* const MARGINS = R"(<pageMargins [^>]*/>)";
    // refused cases must end in an NG line, code 1 and no PDF. The others must give a PDF that
    // pypdf reads strictly, with 1 to 19 pages.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> edits;
        bool refused;
    } cases[] = {
        {"all margins inf",
         {{MARGINS,
           R"(<pageMargins left="inf" right="inf" top="inf" bottom="inf" header="inf" footer="inf"/>)"}},
         true},
        {"margins -1e308",
         {{MARGINS,
           R"(<pageMargins left="-1e308" right="-1e308" top="-1e308" bottom="-1e308" header="0.2" footer="0.2"/>)"}},
         true},
        {"margins nan",
         {{MARGINS,
           R"(<pageMargins left="nan" right="0.3" top="0.3" bottom="0.3" header="0.2" footer="0.2"/>)"}},
         true},
        {"margins wider than the paper",
         {{MARGINS,
           R"(<pageMargins left="4.2" right="4.2" top="0.3" bottom="0.3" header="0.2" footer="0.2"/>)"}},
         true},
        {"header beyond the paper",
         {{MARGINS,
           R"(<pageMargins left="0.6" right="0.35" top="0.45" bottom="0.55" header="1e308" footer="0.25"/>)"}},
         true},
        {"column widths 1e308", {{R"(width="[0-9.]+")", R"(width="1e308")"}}, true},
        {"column widths inf", {{R"(width="[0-9.]+")", R"(width="inf")"}}, true},
        {"row heights 1e308", {{R"(ht="[0-9.]+")", R"(ht="1e308")"}}, true},
        {"default row height nan",
         {{R"(defaultRowHeight="[0-9.]+")", R"(defaultRowHeight="nan")"}},
         true},
        {"scale 1e308", {{R"(scale="100")", R"(scale="1e308")"}}, false},
        {"scale -5", {{R"(scale="100")", R"(scale="-5")"}}, false},
        {"paper code 99999", {{R"(paperSize="9")", R"(paperSize="99999")"}}, false},
    };
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("pypdf"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder, so no file left by one case can pass or fail another.
        QTemporaryDir dir;
        const QString site = test_support::build::copy_sample(dir.path());
        const QString form = hostile_template(dir.path(), c.edits);
        const Output out = run_cli({QStringLiteral("--pdf"), QStringLiteral("--fail-exit"),
                                    QStringLiteral("--template"), form, site});
        const QString log = out.lines.join(u'\n');
        const QString pdf = dir.filePath(QStringLiteral("Excel/現場A_写真帳.pdf"));
        if (c.refused) {
            // Refused by the PDF, which names the form, or already by the build.
            EXPECT_EQ(out.code, 1) << log.toStdString();
            // value() returns an empty string when no line was printed, where [] would index out
            // of range.
            const QString last = out.lines.value(out.lines.size() - 1);
            EXPECT_TRUE(last.startsWith(QStringLiteral("NG %1: ").arg(site))) << log.toStdString();
            // An NG line that mentions PDF came from the PDF step and must name the form. Any
            // other NG line came from the build itself.
            if (last.contains(QStringLiteral("PDF"))) {
                EXPECT_TRUE(last.contains(QStringLiteral("」は印刷できない書式です: ")))
                    << log.toStdString();
            }
            EXPECT_FALSE(QFileInfo::exists(pdf));
        } else {
            EXPECT_EQ(out.code, 0) << log.toStdString();
            // strict=True makes pypdf reject structural faults. Extracting the text walks every
            // page, and the page count stays below 20 even when the scale or paper code is absurd.
            const auto read = test_support::run_program(
                test_support::system_python(),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, pypdf\n"
                                "r = pypdf.PdfReader(sys.argv[1], strict=True)\n"
                                "assert 0 < len(r.pages) < 20, len(r.pages)\n"
                                "[p.extract_text() for p in r.pages]"),
                 pdf});
            EXPECT_EQ(read.exit_code, 0) << read.output.toStdString();
        }
        // Only the workbook and, when printed, its PDF: no work file of either.
        const QStringList left = QDir(dir.filePath(QStringLiteral("Excel")))
                                     .entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : left) {
            EXPECT_TRUE(name == QStringLiteral("現場A_写真帳.xlsx") ||
                        (!c.refused && name == QStringLiteral("現場A_写真帳.pdf")))
                << name.toStdString();
        }
    }
}

}  // namespace
