/*
 * Drives external programs through run_program for the photo book build tests. It copies the
 * sample tree, converts workbooks with soffice using a profile inside the output folder, reads
 * page and image counts from pdfinfo and pdfimages, and runs the Python openpyxl checker with a
 * temporary expectation file. Failures come back as return values (false, -1, an empty map, a
 * nonzero exit code) rather than exceptions.
 */
#include "support/build_checks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include "support/paths.h"

namespace test_support::build {

// Each file's path relative to the source is kept by cutting off the source prefix, so
// source/sub/a.jpg lands at target/sub/a.jpg; parent folders are made before each copy.
QString copy_sample(const QString& parent) {
    const QString source = source_dir() + QStringLiteral("/examples/現場A");
    const QString target = QDir(parent).filePath(QStringLiteral("現場A"));
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString dest = target + file.mid(source.size());
        QDir().mkpath(QFileInfo(dest).absolutePath());
        QFile::copy(file, dest);
    }
    return target;
}

bool convert_to_pdf(const QStringList& workbooks, const QString& out_dir, QString* log) {
    // A private profile, so that tests running side by side do not share one LibreOffice.
    const QString profile = QDir(out_dir).filePath(QStringLiteral("lo-profile"));
    // All workbooks go through a single soffice call, each producing a PDF in out_dir.
    const ProgramRun converted =
        run_program(QStringLiteral("soffice"),
                    QStringList{QStringLiteral("-env:UserInstallation=file://") + profile,
                                QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                QStringLiteral("pdf"), QStringLiteral("--outdir"), out_dir} +
                        workbooks,
                    240000);
    // The log is filled before the exit code is checked, so a caller can show soffice's output for
    // a failed run too.
    if (log) {
        *log = converted.output;
    }
    if (converted.exit_code != 0) {
        return false;
    }
    // A zero exit code alone is not taken as success: each book must have
    // out_dir/<completeBaseName>.pdf, so "book.v2.xlsx" must yield "book.v2.pdf".
    for (const QString& book : workbooks) {
        if (!QFileInfo::exists(QDir(out_dir).filePath(QFileInfo(book).completeBaseName() +
                                                      QStringLiteral(".pdf")))) {
            return false;
        }
    }
    return true;
}

int pdf_pages(const QString& pdf) {
    // The result is -1 when pdfinfo exits nonzero or prints no "Pages:" line; the multiline option
    // lets ^ match at the start of any line.
    const ProgramRun info = run_program(QStringLiteral("pdfinfo"), {pdf});
    const auto match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(info.output);
    return info.exit_code == 0 && match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Pages missing from the map had no listed images.
std::map<int, int> pdf_images_per_page(const QString& pdf) {
    std::map<int, int> pages;
    const ProgramRun listed =
        run_program(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    // page num type width height ...; the first two lines are the header.
    const QStringList lines = listed.output.split(QLatin1Char('\n'));
    // Each row is split on whitespace. Only rows whose third column is "image" are counted, keyed
    // by the page in the first column, so other kinds of listed entries are left out.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList fields =
            lines[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (fields.size() > 3 && fields[2] == QStringLiteral("image")) {
            ++pages[fields[0].toInt()];
        }
    }
    return pages;
}

// The temporary file exists until this function returns, which is after the script has run; it is
// flushed first so the script reads the whole JSON. If it cannot be opened, the result is exit
// code -1 with a message.
ProgramRun check_with_openpyxl(const QString& xlsx, const QString& expectation_json) {
    QTemporaryFile file;
    file.setAutoRemove(true);
    if (!file.open()) {
        return {-1, QStringLiteral("cannot write the expectation file")};
    }
    file.write(expectation_json.toUtf8());
    file.flush();
    return run_program(system_python(),
                       {source_dir() + QStringLiteral("/tests/support/photobook_xlsx_check.py"),
                        xlsx, file.fileName()});
}

}  // namespace test_support::build
