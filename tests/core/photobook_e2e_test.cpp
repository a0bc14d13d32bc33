// Builds the bundled sample photo tree end to end and checks the workbooks with readers
// that share no code with the program: openpyxl, the strict checker, LibreOffice and poppler.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/ooxml/zip_archive.h"
#include "core/photobook_build.h"
#include "core/photos.h"
#include "support/build_checks.h"
#include "support/linux_tools.h"
#include "support/paths.h"
#include "support/processes.h"

using namespace photobook_core;
namespace checks = test_support::build;

namespace {

// The sample on the shipped 3枚帳票 (31 rows per page, texts in column D): 3, 4 and 3
// photos, so 1, 2 and 1 pages.
const char* SAMPLE_EXPECTATION = R"({
  "sheets": ["01_全景", "02_橋台A", "03_配筋"],
  "active": 0,
  "per_sheet": {
    "01_全景": {
      "print_area": "A1:D31", "row_breaks": [], "page_break_preview": true,
      "merged": ["A2:B10", "C6:C8", "D6:D8", "A12:B20", "C16:C18", "D16:D18",
                 "A22:B30", "C26:C28", "D26:D28"],
      "cells": {"D2": "現場A", "D3": "01_全景", "D5": "全景_北側から", "D15": "全景_南側から",
                "D25": "全景_完了", "A2": null, "A12": null, "A22": null, "D9": null,
                "C5": "写真名", "AA1": 3},
      "borders": {"A2": false, "B10": false, "A22": false}
    },
    "02_橋台A": {
      "print_area": "A1:D62", "row_breaks": [31], "page_break_preview": true,
      "merged": ["A2:B10", "C6:C8", "D6:D8", "A12:B20", "C16:C18", "D16:D18",
                 "A22:B30", "C26:C28", "D26:D28",
                 "A33:B41", "C37:C39", "D37:D39", "A43:B51", "C47:C49", "D47:D49",
                 "A53:B61", "C57:C59", "D57:D59"],
      "cells": {"D5": "橋台A_型枠", "D15": "橋台A_床付け", "D25": "橋台A_打設",
                "D33": "現場A", "D34": "02_橋台A", "D36": "橋台A_掘削", "A33": null,
                "A43": "写　真", "A53": "写　真", "D43": null, "D44": null, "D46": null,
                "D53": null, "D56": null, "C46": "写真名", "AA32": null},
      "borders": {"A33": false, "A43": true, "B61": true}
    },
    "03_配筋": {
      "print_area": "A1:D31", "row_breaks": [],
      "cells": {"D5": "配筋_D13", "D15": "配筋_D16", "D25": "配筋_検査"}
    }
  }
})";

// One job per photo folder found under parent, in detect_photo_folders' order; the sample gives 3.
std::vector<SheetJob> jobs_of(const QString& parent) {
    std::vector<SheetJob> jobs;
    for (const QString& folder : detect_photo_folders(parent)) {
        jobs.push_back(SheetJob::from_folder(folder));
    }
    return jobs;
}

// The shipped template made into a macro workbook: a VBA project part and the macro content
// type of the workbook.
QString make_macro_template(const QString& dir) {
    // Starts from the shipped template's zip entries, edited in memory.
    auto entries = ooxml::read_zip(test_support::source_dir() +
                                   QStringLiteral("/resources/写真帳テンプレート.xlsx"));
    for (auto& e : entries) {
        if (e.name == QStringLiteral("[Content_Types].xml")) {
            // Swaps the workbook's main content type for the macro-enabled one and adds a default
            // content type for .bin parts.
            e.data.replace(
                "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
            e.data.replace("</Types>",
                           "<Default Extension=\"bin\" "
                           "ContentType=\"application/vnd.ms-office.vbaProject\"/></Types>");
        } else if (e.name == QStringLiteral("xl/_rels/workbook.xml.rels")) {
            // Links the workbook to the VBA part through a new relationship, rId99.
            e.data.replace(
                "</Relationships>",
                "<Relationship Id=\"rId99\" "
                "Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" "
                "Target=\"vbaProject.bin\"/></Relationships>");
        }
    }
    // Placeholder bytes: only the part's presence and the links to it matter to these tests.
    entries.push_back(
        {QStringLiteral("xl/vbaProject.bin"), QByteArray("\xd0\xcf\x11\xe0 fake VBA")});
    const QString path = QDir(dir).filePath(QStringLiteral("マクロ.xlsm"));
    ooxml::write_zip(path, entries);
    return path;
}

// The sample is built once for the whole suite: a link build, an embed build and an embed build
// from the macro template, all in one temporary folder.
class SampleBuild : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Heap-allocated so the folder outlives SetUpTestSuite; it is removed only in
        // TearDownTestSuite.
        dir = new QTemporaryDir;
        const QString site = checks::copy_sample(dir->path());
        const auto jobs = jobs_of(site);
        // A failed ASSERT here ends the setup early, leaving the book paths empty.
        ASSERT_EQ(jobs.size(), 3u);
        // The link and embed builds pass no template path; the macro build passes the .xlsm
        // template made above.
        link_book = build_photobook(jobs, dir->filePath(QStringLiteral("Excel/リンク.xlsx")),
                                    std::nullopt, QString::fromUtf8(IMAGE_MODE_LINK))
                        .output_path;
        embed_book = build_photobook(jobs, dir->filePath(QStringLiteral("Excel/埋め込み.xlsx")),
                                     std::nullopt, QString::fromUtf8(IMAGE_MODE_EMBED))
                         .output_path;
        // Asked for as .xlsm; output_path records the file actually written, which
        // AMacroTemplateGivesAPlainWorkbook expects to end in .xlsx.
        macro_book =
            build_photobook(jobs, dir->filePath(QStringLiteral("Excel/マクロ.xlsm")),
                            make_macro_template(dir->path()), QString::fromUtf8(IMAGE_MODE_EMBED))
                .output_path;
        // Only a path here; the LibreOffice test writes the PDFs into it.
        pdf_dir = dir->filePath(QStringLiteral("pdf"));
    }
    static void TearDownTestSuite() { delete dir; }

    static QString pdf_of(const QString& book) {
        // e.g. Excel/リンク.xlsx gives pdf/リンク.pdf.
        return QDir(pdf_dir).filePath(QFileInfo(book).completeBaseName() + QStringLiteral(".pdf"));
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString link_book, embed_book, macro_book, pdf_dir;
};

TEST_F(SampleBuild, OpenpyxlReadsSheetsPagesAndTextsInBothModes) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python with openpyxl"));
    for (const QString& book : {link_book, embed_book, macro_book}) {
        // The same expectation holds for all three books, the macro one included.
        const auto checked =
            checks::check_with_openpyxl(book, QString::fromUtf8(SAMPLE_EXPECTATION));
        EXPECT_EQ(checked.exit_code, 0) << book.toStdString() << "\n"
                                        << checked.output.toStdString();
    }
    // Embedded pictures per sheet match the photo counts 3, 4 and 3.
    const auto pictures = checks::check_with_openpyxl(embed_book, QStringLiteral(R"({"per_sheet": {
        "01_全景": {"pictures": 3}, "02_橋台A": {"pictures": 4}, "03_配筋": {"pictures": 3}}})"));
    EXPECT_EQ(pictures.exit_code, 0) << pictures.output.toStdString();
}

TEST_F(SampleBuild, TheStrictCheckerAcceptsEveryWorkbook) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python (the strict checker)"));
    for (const QString& book : {link_book, embed_book, macro_book}) {
        const auto lint = test_support::lint_xlsx(book);
        EXPECT_EQ(lint.exit_code, 0) << book.toStdString() << "\n" << lint.output.toStdString();
    }
}

// The one LibreOffice run of the suite: it takes seconds.
TEST_F(SampleBuild, LibreOfficePrintsOnePagePerForm) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("LibreOffice and poppler"));
    QString convert_log;
    // Only the link and embed books are converted.
    ASSERT_TRUE(checks::convert_to_pdf({link_book, embed_book}, pdf_dir, &convert_log))
        << convert_log.toStdString();
    // KANAMIRU_E2E_KEEP=FOLDER keeps the workbooks and their PDFs for a look by eye.
    const QString keep = qEnvironmentVariable("KANAMIRU_E2E_KEEP");
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        for (const QString& file :
             {link_book, embed_book, macro_book, pdf_of(link_book), pdf_of(embed_book)}) {
            QFile::remove(QDir(keep).filePath(QFileInfo(file).fileName()));
            QFile::copy(file, QDir(keep).filePath(QFileInfo(file).fileName()));
        }
    }
    // 1 + 2 + 1 pages for the three sheets.
    EXPECT_EQ(checks::pdf_pages(pdf_of(link_book)), 4);
    EXPECT_EQ(checks::pdf_pages(pdf_of(embed_book)), 4);
    // Every page shows the pictures of its frames; the linked ones too, as their targets
    // are file URLs LibreOffice resolves.
    const std::map<int, int> per_page{{1, 3}, {2, 3}, {3, 1}, {4, 3}};
    EXPECT_EQ(checks::pdf_images_per_page(pdf_of(embed_book)), per_page);
    EXPECT_EQ(checks::pdf_images_per_page(pdf_of(link_book)), per_page);
}

TEST_F(SampleBuild, AMacroTemplateGivesAPlainWorkbook) {
    // The .xlsm output name becomes .xlsx here too.
    EXPECT_TRUE(macro_book.endsWith(QStringLiteral("マクロ.xlsx")));
    const auto entries = ooxml::read_zip(macro_book);
    for (const auto& e : entries) {
        EXPECT_FALSE(e.name.contains(QStringLiteral("vbaProject"), Qt::CaseInsensitive))
            << e.name.toStdString();
        EXPECT_FALSE(e.data.contains("macroEnabled")) << e.name.toStdString();
        // An unused default content type for ".bin" may stay; no part or link may.
        EXPECT_FALSE(e.data.contains("vbaProject.bin")) << e.name.toStdString();
    }
}

TEST_F(SampleBuild, LinkModeReferencesThePhotoFiles) {
    int drawings = 0;
    for (const auto& e : ooxml::read_zip(link_book)) {
        if (e.name.startsWith(QStringLiteral("xl/media/"))) {
            ADD_FAILURE() << "a picture was stored: " << e.name.toStdString();
        }
        if (e.name.startsWith(QStringLiteral("xl/drawings/_rels/"))) {
            ++drawings;
            // Every relationship of each drawing must be external, pointing at a photo file.
            EXPECT_EQ(e.data.count("TargetMode=\"External\""), e.data.count("<Relationship "));
        }
    }
    // One drawing relationship part per sheet, so 3.
    EXPECT_EQ(drawings, 3);
}

}  // namespace
