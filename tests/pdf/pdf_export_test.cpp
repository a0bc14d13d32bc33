// The PDF of finished workbooks: what it holds (read back with poppler), what it does
// with pictures, and how it fails.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>

#include "base/error.h"
#include "core/build_types.h"
#include "core/ooxml/zip_archive.h"
#include "core/photobook_build.h"
#include "core/photos.h"
#include "pdf/pdf_export.h"
#include "support/build_checks.h"
#include "support/linux_tools.h"
#include "support/photo_fixtures.h"
#include "support/processes.h"

using namespace photobook_core;

namespace {

// Builds a one-sheet workbook named book.xlsx in dir from the given photos, passing kind through
// as SheetJob::kind (3 unless given) and mode as the image mode, linked or embedded, and returns
// the output path that build_photobook reports.
QString build_book(const QString& dir, std::vector<PhotoItem> photos, const char* mode,
                   int kind = 3) {
    SheetJob job;
    job.sheet_name = QStringLiteral("写真");
    job.kind = kind;
    job.major = QStringLiteral("○○橋 下部工");
    job.photos = std::move(photos);
    return build_photobook({job}, QDir(dir).filePath(QStringLiteral("book.xlsx")), std::nullopt,
                           QString::fromUtf8(mode))
        .output_path;
}

// Runs pdfimages -list on the PDF and returns one text row per image drawn; callers split each row
// on whitespace to read its columns.
QStringList pdfimages_list(const QString& pdf) {
    const auto run =
        test_support::run_program(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    QStringList rows = run.output.split(u'\n', Qt::SkipEmptyParts);
    return rows.mid(2);  // below the heading and its rule
}

// Builds the sample site into a workbook, exports it, and then checks through poppler's tools the
// page count, the captions as extractable text, each date and the font embedding.
TEST(PdfExport, TheSampleBookPrintsItsCaptionsAsText) {
    QTemporaryDir dir;
    const QString site = test_support::build::copy_sample(dir.path());
    std::vector<SheetJob> jobs;
    for (const QString& folder : detect_photo_folders(site)) {
        jobs.push_back(SheetJob::from_folder(folder, 3, true));
    }
    const QString book =
        build_photobook(jobs, dir.filePath(QStringLiteral("Excel/現場A_写真帳.xlsx"))).output_path;
    // The expected path shows that pdf_path_for swaps the workbook's .xlsx suffix for .pdf in the
    // same folder.
    const QString pdf_path = pdf::pdf_path_for(book);
    EXPECT_EQ(pdf_path, dir.filePath(QStringLiteral("Excel/現場A_写真帳.pdf")));
    QStringList progress;
    const pdf::PdfResult result =
        pdf::write_workbook_pdf(book, pdf_path, {}, [&](const QString& t) { progress << t; });
    EXPECT_EQ(result.pages, 4);
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join(u'\n').toStdString();
    EXPECT_EQ(progress.value(0), QStringLiteral("PDF を作成中: 現場A_写真帳.pdf"));
    EXPECT_EQ(progress.value(progress.size() - 1), QStringLiteral("PDF 完了: 現場A_写真帳.pdf"));
    // Hidden files are listed too, so a work file left in Excel would raise the count above the
    // workbook and the PDF.
    EXPECT_TRUE(
        QDir(dir.filePath(QStringLiteral("Excel"))).entryList(QDir::Files | QDir::Hidden).size() ==
        2)
        << "work files left beside the PDF";

    // Only the checks from here on read the PDF with poppler's command-line tools.
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("poppler"));
    EXPECT_EQ(test_support::build::pdf_pages(pdf_path), 4);
    const auto text =
        test_support::run_program(QStringLiteral("pdftotext"), {pdf_path, QStringLiteral("-")});
    ASSERT_EQ(text.exit_code, 0);
    for (const char* word : {"現場A", "02_橋台A", "全景_北側から", "配筋_検査", "撮影日", "-4-"}) {
        EXPECT_TRUE(text.output.contains(QString::fromUtf8(word))) << word;
    }
    // Every capture date the sheets carry, as the PDF's text.
    EXPECT_EQ(text.output.count(QRegularExpression(QStringLiteral("\\d{4}[/年]"))), 10)
        << text.output.toStdString();
    // Every font embedded: the "emb" column, fifth from the end, says yes.
    const auto fonts = test_support::run_program(QStringLiteral("pdffonts"), {pdf_path});
    const QStringList font_rows = fonts.output.split(u'\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_FALSE(font_rows.isEmpty());
    for (const QString& row : font_rows) {
        const QStringList f = row.simplified().split(u' ');
        // Counting from the end keeps a font name that contains spaces from shifting the column
        // read.
        EXPECT_EQ(f.value(f.size() - 5), QStringLiteral("yes")) << row.toStdString();
    }
}

// A picture drawn in its own proportions is as many pixels per inch across as down: the
// sample's photos, linked and embedded, landscape and portrait, upright or turned.
TEST(PdfExport, EveryPictureOfTheSampleKeepsItsProportions) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("poppler"));
    // Both image modes are checked, each on its own fresh copy of the sample.
    for (const char* mode : {IMAGE_MODE_LINK, IMAGE_MODE_EMBED}) {
        SCOPED_TRACE(mode);
        QTemporaryDir dir;
        const QString site = test_support::build::copy_sample(dir.path());
        std::vector<SheetJob> jobs;
        for (const QString& folder : detect_photo_folders(site)) {
            jobs.push_back(SheetJob::from_folder(folder, 3, true));
        }
        const QString book = build_photobook(jobs, dir.filePath(QStringLiteral("book.xlsx")),
                                             std::nullopt, QString::fromUtf8(mode), 0)
                                 .output_path;
        const QString pdf_path = dir.filePath(QStringLiteral("book.pdf"));
        pdf::write_workbook_pdf(book, pdf_path);
        const QStringList rows = pdfimages_list(pdf_path);
        EXPECT_GE(rows.size(), 10);
        for (const QString& row : rows) {
            const QStringList f = row.simplified().split(u' ');
            // page num type width height color comp bpc enc interp object ID x-ppi y-ppi
            const int x_ppi = f.value(12).toInt();
            const int y_ppi = f.value(13).toInt();
            EXPECT_GT(x_ppi, 0) << row.toStdString();
            EXPECT_LE(std::abs(x_ppi - y_ppi), 1) << row.toStdString();
        }
    }
}

// Qt draws the pages into a second work file before the pictures go in: named like every
// work file, so that what a killed export leaves of it goes with the next export's
// clean-up, and removed when the export ends.
TEST(PdfExport, TheDrawnPagesGoToAWorkFileThatLeftoversCleanUp) {
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("a.jpg"));
    test_support::write_marked_photo(photo, 64, 48);
    const QString book = build_book(dir.path(), {{photo, {}}}, IMAGE_MODE_EMBED);
    const QString target = dir.filePath(QStringLiteral("book.pdf"));
    // What a killed export of the same PDF left: a work file of a process that is gone.
    const QString old_work = [&] {
        QStringList seen;
        pdf::write_workbook_pdf(book, target, {}, [&](const QString& text) {
            if (text.contains(QStringLiteral(": PDF "))) {
                seen = QDir(dir.path())
                           .entryList({QStringLiteral(".~kanamiru-*")}, QDir::Files | QDir::Hidden);
            }
        });
        const QRegularExpression work_name(
            QStringLiteral(R"(^\.~kanamiru-[0-9a-f]{8}-\d+-[0-9a-z]{8}\.tmp$)"));
        // Two work files exist at that moment, the drawn pages being the second.
        EXPECT_EQ(seen.size(), 2) << seen.join(u' ').toStdString();
        for (const QString& name : seen) {
            EXPECT_TRUE(work_name.match(name).hasMatch()) << name.toStdString();
        }
        QString name = seen.value(0);
        name.replace(QRegularExpression(QStringLiteral(R"(-\d+-)")), QStringLiteral("-999999999-"));
        return dir.filePath(name);
    }();
    // Writing this file before the second export leaves its removal to that export's clean-up.
    test_support::write_bytes(old_work, "left by a killed export");
    pdf::write_workbook_pdf(book, target);
    EXPECT_FALSE(QFile::exists(old_work));
    EXPECT_TRUE(QDir(dir.path())
                    .entryList({QStringLiteral(".~kanamiru-*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

// A drawing whose numbers place or size a picture beyond any sheet is refused, naming the
// sheet, rather than drawn as a picture of billions of pixels or into a broken file.
TEST(PdfExport, PicturesPlacedOrSizedBeyondAnySheetAreRefused) {
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("a.jpg"));
    test_support::write_marked_photo(photo, 64, 48);
    const QString book = build_book(dir.path(), {{photo, {}}}, IMAGE_MODE_EMBED);
    // Each case rewrites the drawing XML: a width far beyond any sheet, a negative width, a column
    // offset far off the sheet, and a negative row.
    const struct {
        const char* name;
        const char* pattern;
        const char* replacement;
    } cases[] = {
        {"size", R"(<a:ext cx="\d+")", R"(<a:ext cx="999999999999999999")"},
        {"negative size", R"(<a:ext cx="\d+")", R"(<a:ext cx="-5")"},
        {"offset", R"(<xdr:colOff>\d+</xdr:colOff>)", R"(<xdr:colOff>99999999999999</xdr:colOff>)"},
        {"row", R"(<xdr:row>\d+</xdr:row>)", R"(<xdr:row>-3</xdr:row>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The workbook is read afresh for each case, so only that case's change is applied.
        std::vector<ooxml::ZipEntry> entries = ooxml::read_zip(book);
        for (ooxml::ZipEntry& entry : entries) {
            if (entry.name.startsWith(QLatin1String("xl/drawings/drawing"))) {
                // The pattern is applied to the raw XML text and replaces every match in each
                // drawing part.
                entry.data = QString::fromUtf8(entry.data)
                                 .replace(QRegularExpression(QString::fromUtf8(c.pattern)),
                                          QString::fromUtf8(c.replacement))
                                 .toUtf8();
            }
        }
        const QString hostile = dir.filePath(QStringLiteral("hostile.xlsx"));
        ooxml::write_zip(hostile, entries);
        const QString target = dir.filePath(QStringLiteral("hostile.pdf"));
        // A normal return counts as a failure, and the refusal must name the sheet 写真 in its exact
        // message.
        try {
            pdf::write_workbook_pdf(hostile, target);
            ADD_FAILURE() << "printed";
        } catch (const base::Error& e) {
            EXPECT_EQ(
                e.message(),
                QStringLiteral(
                    "シート「写真」は印刷できない書式です: 図の位置か大きさが正しくありません"));
        }
        // A refused export leaves no PDF at the target.
        EXPECT_FALSE(QFile::exists(target));
    }
}

TEST(PdfExport, PicturesAreUprightStoredOnceAndAtMostAbout300Dpi) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("exiftool and poppler"));
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("大きい.jpg"));
    const QString turned = dir.filePath(QStringLiteral("縦.jpg"));
    test_support::write_marked_photo(big, 3200, 2400);
    test_support::write_marked_photo(turned, 640, 480);
    // exiftool sets EXIF orientation 6 on the small photo; -n makes it write the number itself,
    // not a label.
    ASSERT_TRUE(test_support::exiftool_write(
        {{turned, {QStringLiteral("-n"), QStringLiteral("-IFD0:Orientation=6")}}}));
    // The big photo three times: one picture object, drawn three times.
    const QString book =
        build_book(dir.path(), {{big, {}}, {turned, {}}, {big, {}}, {big, {}}}, IMAGE_MODE_LINK);
    const QString pdf_path = dir.filePath(QStringLiteral("book.pdf"));
    pdf::write_workbook_pdf(book, pdf_path);

    const QStringList rows = pdfimages_list(pdf_path);
    // Four images are drawn: three placements of the big photo and one of the turned one.
    ASSERT_EQ(rows.size(), 4) << rows.join(u'\n').toStdString();
    QSet<QString> objects;
    for (const QString& row : rows) {
        const QStringList f = row.simplified().split(u' ');
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
        objects.insert(f.value(10));
        EXPECT_EQ(f.value(8), QStringLiteral("jpeg"));
        const int ppi = f.value(12).toInt();
        // Only the images wider than 1000 pixels are held to the band of 270 to 330 ppi; the small
        // photo's ppi is not bounded here.
        if (f.value(3).toInt() > 1000) {
            EXPECT_GE(ppi, 270) << row.toStdString();
            EXPECT_LE(ppi, 330) << row.toStdString();
        }
    }
    EXPECT_EQ(objects.size(), 2u);

    // The turned photo, as the PDF stores it: upright, its red corner now top right.
    const auto extract = test_support::run_program(
        QStringLiteral("pdfimages"),
        {QStringLiteral("-png"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
         QStringLiteral("1"), pdf_path, dir.filePath(QStringLiteral("img"))});
    ASSERT_EQ(extract.exit_code, 0);
    // -f 1 -l 1 extracts page 1 only, and pdfimages numbers from 000, so img-001.png is the second
    // image there, the turned photo that was placed second.
    const QImage upright(dir.filePath(QStringLiteral("img-001.png")));
    ASSERT_FALSE(upright.isNull());
    EXPECT_GT(upright.height(), upright.width());
    // Sampling a quarter and three quarters across, an eighth down, tells which top corner is red.
    const QColor top_right = upright.pixelColor(upright.width() * 3 / 4, upright.height() / 8);
    const QColor top_left = upright.pixelColor(upright.width() / 4, upright.height() / 8);
    EXPECT_GT(top_right.red(), 180);
    EXPECT_LT(top_right.blue(), 100);
    EXPECT_GT(top_left.blue(), 150);
}

// b.jpg is deleted after the build, so the linked workbook points at a missing file; the export
// still makes its one page and reports exactly one warning naming it.
TEST(PdfExport, AMissingLinkedPhotoIsAWarningAndAnEmptyFrame) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.jpg"));
    const QString b = dir.filePath(QStringLiteral("b.jpg"));
    test_support::write_marked_photo(a, 64, 48);
    test_support::write_marked_photo(b, 64, 48);
    const QString book = build_book(dir.path(), {{a, {}}, {b, {}}}, IMAGE_MODE_LINK);
    ASSERT_TRUE(QFile::remove(b));
    const pdf::PdfResult result =
        pdf::write_workbook_pdf(book, dir.filePath(QStringLiteral("book.pdf")));
    EXPECT_EQ(result.pages, 1);
    ASSERT_EQ(result.warnings.size(), 1);
    EXPECT_TRUE(result.warnings[0].contains(QStringLiteral("b.jpg")))
        << result.warnings[0].toStdString();
}

TEST(PdfExport, FailuresAndCancellingLeaveNoPdfAndKeepAnOldOne) {
    QTemporaryDir dir;
    const QString not_a_book = dir.filePath(QStringLiteral("偽物.xlsx"));
    test_support::write_bytes(not_a_book, "not a zip");
    const QString target = dir.filePath(QStringLiteral("out.pdf"));
    // A file that is not a zip fails before anything is written at the target.
    EXPECT_THROW(pdf::write_workbook_pdf(not_a_book, target), base::Error);
    EXPECT_FALSE(QFile::exists(target));

    const QString photo = dir.filePath(QStringLiteral("a.jpg"));
    test_support::write_marked_photo(photo, 64, 48);
    const QString book = build_book(
        dir.path(), {{photo, {}}, {photo, {}}, {photo, {}}, {photo, {}}}, IMAGE_MODE_EMBED);
    // An older PDF at the target must survive the cancelled export unchanged.
    test_support::write_bytes(target, "old PDF");
    int polls = 0;
    try {
        // The cancel check returns false on its first two polls and true from the third on, so the
        // export stops partway through.
        pdf::write_workbook_pdf(book, target, [&polls] { return ++polls > 2; });
        ADD_FAILURE() << "the export went on after it was cancelled";
    } catch (const base::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("PDF の作成を中止しました。"));
    }
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old PDF"));
    // The listing includes hidden files, so any work file left by the cancelled run would show up
    // here.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("book.xlsx"),
                                 QStringLiteral("out.pdf"), QStringLiteral("偽物.xlsx")}));
}

}  // namespace
