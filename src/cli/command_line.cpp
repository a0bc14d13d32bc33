/*
 * Parses the command line and then either builds a workbook for each photo folder given, with its
 * PDF when asked, or hands the whole run to the electronic delivery when --delivery or --project
 * is set. run_command_line reads the flags into Options and checks --max-px against the offered
 * sizes. It then calls build_folder for each positional folder. build_folder finds the photo
 * folders, turns each into a SheetJob, picks the output path, calls build_photobook and, on
 * success, write_pdf. Every line goes through print, and each folder ends in an OK or NG line.
 * Exit codes: 2 for a bad command line, 1 when no folder is given or, with --fail-exit, anything
 * failed, else 0.
 */
#include "cli/command_line.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <ctime>
#include <exception>
#include <iostream>
#include <optional>
#include <vector>

#include "cli/delivery_command.h"
#include "core/build_types.h"
#include "core/photobook_build.h"
#include "core/photos.h"
#include "pdf/pdf_export.h"

namespace photobook_cli {

namespace {

// The picture sizes the settings offer; the command line takes the same ones.
constexpr int MAX_PX_CHOICES[] = {200, 800, 1600, 3200};

// Flushed line by line, so that the progress shows while a long build runs.
void print(std::ostream& out, const QString& line) {
    out << line.toStdString() << '\n' << std::flush;
}

// An empty program (no arguments at all) shows the product's name; otherwise only the file name is
// kept, so "/usr/local/bin/tool" shows as "tool".
QString program_name(const QString& program) {
    return program.isEmpty() ? QStringLiteral("kanamiru-photobook") : QFileInfo(program).fileName();
}

// The text lists the options added in run_command_line and the values of MAX_PX_CHOICES, so a new
// option or size needs a line here as well.
QString usage(const QString& program) {
    return QStringLiteral(
               "使い方: %1 [オプション] フォルダ [フォルダ ...]\n"
               "  フォルダごとに、その中の写真フォルダから写真帳を作り、\n"
               "  フォルダの隣の Excel フォルダに「フォルダ名_写真帳.xlsx」として保存します。\n"
               "\n"
               "オプション:\n"
               "  -h, --help         この説明を表示して終了します\n"
               "  --version          バージョンを表示して終了します\n"
               "  --embed            写真をリンクせずブックの中に貼り付けます\n"
               "  --max-px N         貼り付ける写真の長辺の画素数 (200, 800, 1600, 3200。既定は "
               "800)\n"
               "  --template FILE    このテンプレートブックを使います\n"
               "  --out DIR          ブックを Excel フォルダではなく DIR に保存します\n"
               "  --pdf              ブックの隣に、印刷した形の "
               "PDF「フォルダ名_写真帳.pdf」も作ります\n"
               "  --fail-exit        作れなかったフォルダがあれば終了コード 1 で終わります\n"
               "  --delivery DIR     写真帳の代わりに電子納品の PHOTO フォルダを DIR に作ります\n"
               "                     (写真区分はフォルダ名から、写真タイトルはファイル名から)\n"
               "  --project FILE     --delivery で、保存したプロジェクトの並び順・除外・分類を"
               "使います\n"
               "                     (このときフォルダは指定しません)\n"
               "  --replace          --delivery で、DIR にある PHOTO フォルダを置き換えます\n"
               "  --                 ここから後はすべてフォルダとして扱います")
        .arg(program_name(program));
}

// Only the separators change: "C:/w/Excel/a.xlsx" prints as "C:\w\Excel\a.xlsx" on Windows and
// stays as it is on POSIX.
QString display(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Filled once from the flags before any folder is built, then read by every build_folder call;
// without flags a run links pictures at DEFAULT_MAX_PX, passes no template and writes no PDF.
struct Options {
    QString image_mode = QString::fromUtf8(photobook_core::IMAGE_MODE_LINK);
    int max_px = photobook_core::DEFAULT_MAX_PX;
    std::optional<QString> template_path;
    QString out_dir;  // empty: the "Excel" folder beside each folder
    bool fail_exit = false;
    bool pdf = false;
};

// The benchmark asks, through the environment, what the PDF alone took; told on standard
// error, so that the lines a script reads stay as they are, and only when asked.
class PdfTiming {
  public:
    // Both clocks start at construction and the variable is read only here, so report measures
    // from the moment the object was made.
    PdfTiming() : asked_(!qEnvironmentVariableIsEmpty(PDF_TIME_VARIABLE)), cpu_(std::clock()) {
        clock_.start();
    }

    void report() const {
        if (asked_) {
            // clock() ticks over CLOCKS_PER_SEC give the process's processor seconds; both figures
            // print with three decimals, as in "pdf: 1.234 s, 5.678 s cpu".
            const double cpu = double(std::clock() - cpu_) / CLOCKS_PER_SEC;
            std::cerr << "pdf: "
                      << QString::number(double(clock_.nsecsElapsed()) / 1e9, 'f', 3).toStdString()
                      << " s, " << QString::number(cpu, 'f', 3).toStdString() << " s cpu\n"
                      << std::flush;
        }
    }

  private:
    bool asked_;
    std::clock_t cpu_;
    QElapsedTimer clock_;
};

// The PDF beside a workbook just written. A failure leaves the workbook as it is and is
// told as a failure of the folder: a script that asked for the PDF did not get it.
bool write_pdf(const QString& arg, const QString& workbook, std::ostream& out) {
    const QString pdf_path = pdf::pdf_path_for(workbook);
    try {
        // Made right before write_workbook_pdf, so the time of the workbook built earlier is not
        // counted.
        const PdfTiming timing;
        const auto result = pdf::write_workbook_pdf(
            workbook, pdf_path, {},
            [&out](const QString& text) { print(out, QStringLiteral("  ") + text); });
        // Reached only on success; a throwing write skips it, so a failed PDF prints no timing.
        timing.report();
        print(out, QStringLiteral("OK -> %1").arg(display(result.pdf_path)));
        for (const QString& warning : result.warnings) {
            print(out, QStringLiteral("   ! ") + warning);
        }
        return true;
    } catch (const std::exception& e) {
        // The NG line names the folder as typed, not the PDF path, and says the workbook exists,
        // since the failure counts against the folder.
        print(out, QStringLiteral("NG %1: PDF を作成できませんでした (ブックはできています): %2")
                       .arg(arg, QString::fromUtf8(e.what())));
        return false;
    }
}

// Returns whether the folder's workbook (and its PDF, when asked for) was written.
bool build_folder(const QString& arg, const Options& options, std::ostream& out) {
    // Made absolute and cleaned so a relative argument or a trailing slash still yields the
    // folder's own name below: "site/" becomes "/w/site" with file name "site", where "/w/site/"
    // would give an empty name.
    const QString folder = QDir::cleanPath(QFileInfo(arg).absoluteFilePath());
    const QStringList photo_folders = photobook_core::detect_photo_folders(folder);
    // A folder without photo folders fails alone; the loop in run_command_line goes on with the
    // next folder.
    if (photo_folders.isEmpty()) {
        print(out, QStringLiteral("NG %1: 写真フォルダが見つかりません").arg(arg));
        return false;
    }
    std::vector<photobook_core::SheetJob> jobs;
    for (const QString& photo_folder : photo_folders) {
        jobs.push_back(photobook_core::SheetJob::from_folder(photo_folder));
    }
    const QFileInfo info(folder);
    const QString file_name = QStringLiteral("%1_写真帳.xlsx").arg(info.fileName());
    // Without --out, "/w/site" gives "/w/Excel/site_写真帳.xlsx"; with --out, DIR is made absolute
    // against the current folder and every folder's workbook goes into it under its own name.
    const QString out_path =
        options.out_dir.isEmpty()
            ? QDir(info.absolutePath()).filePath(QStringLiteral("Excel/") + file_name)
            : QDir(QFileInfo(options.out_dir).absoluteFilePath()).filePath(file_name);
    try {
        const auto result = photobook_core::build_photobook(
            jobs, out_path, options.template_path, options.image_mode, options.max_px,
            [&out](const QString& text) { print(out, QStringLiteral("  ") + text); });
        print(out, QStringLiteral("OK -> %1").arg(display(result.output_path)));
        for (const QString& warning : result.warnings) {
            print(out, QStringLiteral("   ! ") + warning);
        }
        // With --pdf the folder counts as done only when its PDF was written too; write_pdf gets
        // the path build_photobook reports, not out_path.
        return !options.pdf || write_pdf(arg, result.output_path, out);
    } catch (const std::exception& e) {
        // Any std::exception from the build becomes one NG line with its message; later folders
        // are still built.
        print(out, QStringLiteral("NG %1: %2").arg(arg, QString::fromUtf8(e.what())));
        return false;
    }
}

}  // namespace

// The parse is checked first, then help, then version, each ending the run before option values
// are read: "--help --max-px 5" prints the usage and returns 0.
int run_command_line(const QStringList& args, std::ostream& out) {
    QCommandLineParser parser;
    // Options may stand anywhere among the folders; a folder whose name starts with "-"
    // goes after "--", as with other tools.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption version(QStringLiteral("version"), {});
    const QCommandLineOption embed(QStringLiteral("embed"), {});
    const QCommandLineOption max_px(QStringLiteral("max-px"), {}, QStringLiteral("N"));
    const QCommandLineOption template_file(QStringLiteral("template"), {}, QStringLiteral("FILE"));
    const QCommandLineOption out_dir(QStringLiteral("out"), {}, QStringLiteral("DIR"));
    const QCommandLineOption fail_exit(QStringLiteral("fail-exit"), {});
    const QCommandLineOption pdf_option(QStringLiteral("pdf"), {});
    const QCommandLineOption delivery_dir(QStringLiteral("delivery"), {}, QStringLiteral("DIR"));
    const QCommandLineOption project_file(QStringLiteral("project"), {}, QStringLiteral("FILE"));
    const QCommandLineOption replace(QStringLiteral("replace"), {});
    parser.addOptions({help, version, embed, max_px, template_file, out_dir, fail_exit, pdf_option,
                       delivery_dir, project_file, replace});

    // args.value(0) gives an empty string for an empty list instead of failing; program_name then
    // uses the product name.
    const QString program = args.value(0);
    // An unknown option or one missing its value ends the run with code 2 and the usage.
    if (!parser.parse(args)) {
        print(out, QStringLiteral("エラー: %1").arg(parser.errorText()));
        print(out, usage(program));
        return 2;
    }
    if (parser.isSet(help)) {
        print(out, usage(program));
        return 0;
    }
    if (parser.isSet(version)) {
        print(out,
              QStringLiteral("%1 %2").arg(program_name(program), QStringLiteral(KANAMIRU_VERSION)));
        return 0;
    }

    Options options;
    if (parser.isSet(embed)) {
        options.image_mode = QString::fromUtf8(photobook_core::IMAGE_MODE_EMBED);
    }
    if (parser.isSet(max_px)) {
        bool ok = false;
        const int value = parser.value(max_px).toInt(&ok);
        // The text must convert and be one of the four sizes: "abc" or "1000" ends with code 2,
        // "1600" is taken.
        if (!ok || std::find(std::begin(MAX_PX_CHOICES), std::end(MAX_PX_CHOICES), value) ==
                       std::end(MAX_PX_CHOICES)) {
            print(out, QStringLiteral("エラー: --max-px には 200, 800, 1600, 3200 のどれかを"
                                      "指定してください: %1")
                           .arg(parser.value(max_px)));
            print(out, usage(program));
            return 2;
        }
        options.max_px = value;
    }
    if (parser.isSet(template_file)) {
        // Made absolute now, against the current folder, so every folder's build gets the same
        // file.
        options.template_path = QFileInfo(parser.value(template_file)).absoluteFilePath();
    }
    if (parser.isSet(out_dir)) {
        options.out_dir = parser.value(out_dir);
    }
    options.fail_exit = parser.isSet(fail_exit);
    options.pdf = parser.isSet(pdf_option);

    const QStringList folders = parser.positionalArguments();
    // Either flag switches to the delivery: no workbook or PDF is made, and of Options only
    // fail_exit affects the exit code.
    if (parser.isSet(delivery_dir) || parser.isSet(project_file)) {
        DeliveryRequest request;
        request.target_dir = parser.value(delivery_dir);
        request.project_file = parser.value(project_file);
        request.folders = folders;
        request.replace = parser.isSet(replace);
        const bool with_project = !request.project_file.isEmpty();
        // Exactly one source is needed. with_project == !folders.isEmpty() is true both for a
        // project plus folders (true == true) and for neither (false == false); --project without
        // --delivery fails on the empty target_dir.
        if (request.target_dir.isEmpty() || with_project == !folders.isEmpty()) {
            print(out, QStringLiteral("エラー: --delivery DIR には、フォルダか --project FILE の"
                                      "どちらか一方を指定してください"));
            print(out, usage(program));
            return 2;
        }
        const bool written = run_delivery(request, out);
        // Without --fail-exit a failed delivery still exits 0; only its NG lines tell.
        return options.fail_exit && !written ? 1 : 0;
    }
    // No folder at all prints the usage and returns 1, not the 2 of a malformed command line.
    if (folders.isEmpty()) {
        print(out, usage(program));
        return 1;
    }
    bool all_ok = true;
    for (const QString& folder : folders) {
        // build_folder comes first in the && so every folder is built even after one has failed.
        all_ok = build_folder(folder, options, out) && all_ok;
    }
    return options.fail_exit && !all_ok ? 1 : 0;
}

}  // namespace photobook_cli
