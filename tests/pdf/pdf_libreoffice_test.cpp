// Prints workbooks of several forms and producers to PDF and holds every page against
// LibreOffice's print of the same workbook: the same pages, the same texts in the same
// order, each word and each picture within 2 mm of its place there
// (tests/support/pdf_compare.py reads both PDFs with poppler and pypdf).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/build_types.h"
#include "core/photobook_build.h"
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

// Link mode shows a portrait photo upright in its frame, LibreOffice on its side in the
// anchor: those pictures are compared by eye, not by place.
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
};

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
            build_photobook({job}, book,
                            test_support::source_dir() + u'/' + QString::fromUtf8(s.template_file),
                            QString::fromUtf8(s.mode));
            books << book;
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
            for (const QString& sub :
                 {QStringLiteral("books"), QStringLiteral("mine"), QStringLiteral("lo")}) {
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
        QStringList args{
            test_support::source_dir() + QStringLiteral("/tests/support/pdf_compare.py"), mine,
            theirs};
        if (QString::fromUtf8(s.mode) == QString::fromUtf8(IMAGE_MODE_LINK)) {
            for (int i : s.portrait) {
                args << QStringLiteral("--ignore-picture")
                     << QStringLiteral("%1:%2").arg(i / s.kind + 1).arg(i % s.kind);
            }
        }
        const auto run = test_support::run_program(test_support::system_python(), args);
        EXPECT_EQ(run.exit_code, 0) << run.output.toStdString();
        std::printf("%s: %s", s.name, run.output.toUtf8().constData());
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline bool converted = false;
    static inline QString convert_log;
};

TEST_F(LibreOfficeComparison, ShippedTemplateThreePhotosLinked) {
    compare(SCENARIOS[0]);
}
TEST_F(LibreOfficeComparison, ShippedTemplateTwoPhotosEmbedded) {
    compare(SCENARIOS[1]);
}
TEST_F(LibreOfficeComparison, LibreOfficeTemplateThreePhotosEmbedded) {
    compare(SCENARIOS[2]);
}
TEST_F(LibreOfficeComparison, OpenpyxlLandscapeOnePhotoLinked) {
    compare(SCENARIOS[3]);
}
TEST_F(LibreOfficeComparison, OpenpyxlFitToWidthTwoPhotosEmbedded) {
    compare(SCENARIOS[4]);
}
TEST_F(LibreOfficeComparison, LibreOfficeLandscapeOnePhotoEmbedded) {
    compare(SCENARIOS[5]);
}
TEST_F(LibreOfficeComparison, LibreOfficeFitToWidthTwoPhotosLinked) {
    compare(SCENARIOS[6]);
}

}  // namespace
