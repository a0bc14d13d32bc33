#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "support/processes.h"

// Fixtures and independent readers for the photo book build tests: the bundled sample,
// LibreOffice, poppler and the openpyxl checker.
namespace test_support::build {

// Copies the bundled sample photo tree (examples/現場A) into parent; returns its path.
QString copy_sample(const QString& parent);

// Converts workbooks to PDF with LibreOffice in one run, into out_dir; false on failure.
bool convert_to_pdf(const QStringList& workbooks, const QString& out_dir, QString* log);

// The page count pdfinfo reports; -1 when it cannot read the file.
int pdf_pages(const QString& pdf);

// Pictures per page (1-based) that pdfimages lists.
std::map<int, int> pdf_images_per_page(const QString& pdf);

// The openpyxl checker (tests/support/photobook_xlsx_check.py) on a workbook with a JSON
// expectation; exit code 0 when everything matched, the mismatches in output otherwise.
ProgramRun check_with_openpyxl(const QString& xlsx, const QString& expectation_json);

}  // namespace test_support::build
