// Prints workbooks of several forms, producers and standard fonts to PDF and holds every
// page against LibreOffice's print of the same workbook for what LibreOffice gets right
// (the pages, where they break, the texts in their order and on their lines, the number of
// pictures), and against the engine's own geometry for where the pictures are: LibreOffice
// makes columns as wide as the font it puts in the standard font's place, and stretches
// each picture to its anchor's cells, which the spreadsheet application the books are made
// for does not. Every frame the engine computed in EMU holds its picture on the page within
// 0.5 mm, centred, filling its width or its height, in the photo's own proportions within
// 0.5 % (tests/support/pdf_compare.py reads both PDFs with poppler and pypdf).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>

#include "core/build_types.h"
#include "core/ooxml/workbook.h"
#include "core/photobook_build.h"
#include "core/template_layout.h"
#include "pdf/book_reader.h"
#include "pdf/page_layout.h"
#include "pdf/pdf_export.h"
#include "support/build_checks.h"
#include "support/linux_tools.h"
#include "support/paths.h"
#include "support/photo_fixtures.h"
#include "support/processes.h"

using namespace photobook_core;
namespace checks = test_support::build;

namespace {

struct Scenario {
    const char* name;
    const char* template_file;  // relative to the source folder
    int kind;
    const char* mode;
    int photos;
    // Photos (0-based) taken upright and stored on their side (EXIF orientation 6).
    std::vector<int> portrait;
    int pages;
};

// The photos are 640 × 480; those turned by their EXIF orientation show upright (3 : 4) in
// both modes.
const Scenario SCENARIOS[] = {
    {"shipped3_link", "resources/写真帳テンプレート.xlsx", 3, IMAGE_MODE_LINK, 5, {1}, 2},
    {"shipped2_embed", "resources/写真帳テンプレート.xlsx", 2, IMAGE_MODE_EMBED, 3, {0}, 2},
    {"libreoffice3_embed",
     "tests/core/fixtures/template_layout/template_libreoffice.xlsx",
     3,
     IMAGE_MODE_EMBED,
     3,
     {},
     1},
    {"openpyxl1_link", "tests/pdf/fixtures/landscape.xlsx", 1, IMAGE_MODE_LINK, 2, {1}, 2},
    {"openpyxl2_embed", "tests/pdf/fixtures/landscape.xlsx", 2, IMAGE_MODE_EMBED, 3, {2}, 2},
    {"libreoffice1_embed",
     "tests/pdf/fixtures/landscape_libreoffice.xlsx",
     1,
     IMAGE_MODE_EMBED,
     2,
     {0},
     2},
    {"libreoffice2_link",
     "tests/pdf/fixtures/landscape_libreoffice.xlsx",
     2,
     IMAGE_MODE_LINK,
     4,
     {},
     2},
    {"yugothic1_embed",
     "tests/pdf/fixtures/landscape_yugothic.xlsx",
     1,
     IMAGE_MODE_EMBED,
     2,
     {1},
     2},
    {"yugothic_libreoffice2_link",
     "tests/pdf/fixtures/landscape_yugothic_libreoffice.xlsx",
     2,
     IMAGE_MODE_LINK,
     3,
     {0},
     2},
};

constexpr double EMU_PER_PT = 12700.0;

// Where the engine put every frame that holds a photo, on its printed page: the frames of
// the form's layout in the engine's EMU, placed on the paper by the sheet's page set-up
// (margins, centring, zoom or fit to the paper's width) as a spreadsheet prints it. Per
// page, [{"frame": [x0, y0, x1, y1], "aspect": w / h}] in points from the top-left corner.
QJsonArray expected_frames(const QString& book, const QString& template_path, const Scenario& s) {
    // The layout is the form's, measured on the template as the build measures it.
    ooxml::Workbook forms = ooxml::Workbook::open(template_path);
    const auto form = forms.sheet(find_form_templates(forms).at(s.kind));
    const auto layout = form ? analyze_sheet(*form) : std::nullopt;
    if (!layout) {
        ADD_FAILURE() << "the form has no layout";
        return {};
    }
    ooxml::Workbook wb = ooxml::Workbook::open(book);
    const ooxml::Worksheet ws = wb.sheets().front();
    const CellSizeRule rule = cell_size_rule(ws);
    const auto col_pt = [&](int col) { return col_width_emu(ws, rule, col) / EMU_PER_PT; };
    const auto row_pt = [&](int row) { return row_height_emu(ws, row) / EMU_PER_PT; };
    double area_width = 0;
    for (int c = 1; c <= layout->print_right(); ++c) {
        area_width += col_pt(c);
    }

    pdf::BookReader reader(book);
    const pdf::PageSetup page = reader.read_sheet(0).page;
    QSizeF paper = pdf::paper_size(page.paper_size);
    if (page.landscape) {
        paper.transpose();
    }
    const QRectF body(page.left * 72, page.top * 72, paper.width() - (page.left + page.right) * 72,
                      paper.height() - (page.top + page.bottom) * 72);
    double zoom = page.scale / 100.0;
    if (page.fit_to_page) {
        // The fixtures fit to the paper's width only: the largest whole percentage.
        zoom = std::min(100.0, std::floor(body.width() / area_width * 100.0 + 1e-9)) / 100.0;
    }

    QJsonArray pages;
    for (int i = 0; i < s.photos; ++i) {
        const int page_index = i / layout->per_page;
        const Slot& slot = layout->slots[i % layout->per_page];
        const int first_row = page_index * layout->page_rows + 1;
        double page_height = 0;
        for (int r = first_row; r < first_row + layout->page_rows; ++r) {
            page_height += row_pt(r);
        }
        const double ox = page.center_horizontally
                              ? body.left() + (body.width() - area_width * zoom) / 2
                              : body.left();
        const double oy = page.center_vertically
                              ? body.top() + (body.height() - page_height * zoom) / 2
                              : body.top();
        double x = 0;
        for (int c = 1; c < slot.first_col; ++c) {
            x += col_pt(c);
        }
        double y = 0;
        for (int r = first_row; r < first_row - 1 + slot.first_row; ++r) {
            y += row_pt(r);
        }
        const double x0 = ox + x * zoom;
        const double y0 = oy + y * zoom;
        const bool upright = std::find(s.portrait.begin(), s.portrait.end(), i) != s.portrait.end();
        QJsonObject frame;
        frame[QStringLiteral("frame")] = QJsonArray{x0, y0, x0 + layout->cell_w / EMU_PER_PT * zoom,
                                                    y0 + layout->cell_h / EMU_PER_PT * zoom};
        frame[QStringLiteral("aspect")] = upright ? 480.0 / 640.0 : 640.0 / 480.0;
        while (pages.size() <= page_index) {
            pages.append(QJsonArray());
        }
        QJsonArray on_page = pages[page_index].toArray();
        on_page.append(frame);
        pages[page_index] = on_page;
    }
    return pages;
}

QString missing_tools() {
    QStringList missing;
    for (const char* tool : {"soffice", "pdftotext", "pdfinfo"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            missing << QString::fromLatin1(tool);
        }
    }
    if (test_support::run_program(test_support::system_python(),
                                  {QStringLiteral("-c"), QStringLiteral("import pypdf")})
            .exit_code != 0) {
        missing << QStringLiteral("python3-pypdf");
    }
    return missing.join(QStringLiteral(", "));
}

class LibreOfficeComparison : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!test_support::linux_tools_skip_reason(QStringLiteral("LibreOffice")).isEmpty() ||
            !missing_tools().isEmpty()) {
            return;
        }
        dir = new QTemporaryDir;
        QDir().mkpath(dir->filePath(QStringLiteral("mine")));
        QStringList books;
        for (const Scenario& s : SCENARIOS) {
            const QString folder =
                dir->filePath(QStringLiteral("photos/%1").arg(QString::fromLatin1(s.name)));
            QDir().mkpath(folder);
            SheetJob job;
            job.sheet_name = QStringLiteral("現場_%1").arg(s.kind);
            job.kind = s.kind;
            job.major = QStringLiteral("○○橋 下部工");
            job.minor = QStringLiteral("%1 の写真").arg(QString::fromLatin1(s.name));
            std::vector<std::pair<QString, QStringList>> turns;
            for (int i = 0; i < s.photos; ++i) {
                const QString path =
                    QDir(folder).filePath(QStringLiteral("写真_%1.jpg").arg(i + 1));
                test_support::write_marked_photo(path, 640, 480);
                if (std::find(s.portrait.begin(), s.portrait.end(), i) != s.portrait.end()) {
                    turns.push_back(
                        {path, {QStringLiteral("-n"), QStringLiteral("-IFD0:Orientation=6")}});
                }
                job.photos.push_back({path, QStringLiteral("写真 %1 の説明").arg(i + 1)});
            }
            if (!turns.empty()) {
                ASSERT_TRUE(test_support::exiftool_write(turns));
            }
            const QString book =
                dir->filePath(QStringLiteral("books/%1.xlsx").arg(QString::fromLatin1(s.name)));
            const QString form =
                test_support::source_dir() + u'/' + QString::fromUtf8(s.template_file);
            build_photobook({job}, book, form, QString::fromUtf8(s.mode));
            books << book;
            QFile frames(
                dir->filePath(QStringLiteral("frames/%1.json").arg(QString::fromLatin1(s.name))));
            QDir().mkpath(QFileInfo(frames).absolutePath());
            ASSERT_TRUE(frames.open(QIODevice::WriteOnly));
            frames.write(QJsonDocument(expected_frames(book, form, s)).toJson());
            pdf::write_workbook_pdf(
                book,
                dir->filePath(QStringLiteral("mine/%1.pdf").arg(QString::fromLatin1(s.name))));
        }
        QString log;
        converted = checks::convert_to_pdf(books, dir->filePath(QStringLiteral("lo")), &log);
        convert_log = log;
        const QString keep = qEnvironmentVariable("KANAMIRU_PDF_KEEP");
        if (!keep.isEmpty()) {
            // KANAMIRU_PDF_KEEP=FOLDER keeps workbooks and both PDFs for a look by eye.
            QDir().mkpath(keep);
            for (const QString& sub : {QStringLiteral("books"), QStringLiteral("mine"),
                                       QStringLiteral("lo"), QStringLiteral("frames")}) {
                for (const QFileInfo& f : QDir(dir->filePath(sub)).entryInfoList(QDir::Files)) {
                    const QString target = QDir(keep).filePath(sub + u'_' + f.fileName());
                    QFile::remove(target);
                    QFile::copy(f.filePath(), target);
                }
            }
        }
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override {
        KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("LibreOffice, poppler and pypdf"));
        const QString missing = missing_tools();
        if (!missing.isEmpty()) {
            GTEST_SKIP() << "needs " << missing.toStdString()
                         << " to compare with LibreOffice's print";
        }
        ASSERT_TRUE(dir);
        ASSERT_TRUE(converted) << convert_log.toStdString();
    }

    static void compare(const Scenario& s) {
        const QString mine =
            dir->filePath(QStringLiteral("mine/%1.pdf").arg(QString::fromLatin1(s.name)));
        const QString theirs =
            dir->filePath(QStringLiteral("lo/%1.pdf").arg(QString::fromLatin1(s.name)));
        EXPECT_EQ(checks::pdf_pages(mine), s.pages);
        const QStringList args{
            test_support::source_dir() + QStringLiteral("/tests/support/pdf_compare.py"), mine,
            theirs, QStringLiteral("--frames"),
            dir->filePath(QStringLiteral("frames/%1.json").arg(QString::fromLatin1(s.name)))};
        const auto run = test_support::run_program(test_support::system_python(), args);
        EXPECT_EQ(run.exit_code, 0) << run.output.toStdString();
        std::printf("%s: %s", s.name, run.output.toUtf8().constData());
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline bool converted = false;
    static inline QString convert_log;
};

// One test over the whole table: each test of the suite runs in a process of its own, and
// LibreOffice converts all the workbooks in one run.
TEST_F(LibreOfficeComparison, EveryPageMatchesLibreOfficesPrint) {
    for (const Scenario& s : SCENARIOS) {
        SCOPED_TRACE(s.name);
        compare(s);
    }
}

}  // namespace
