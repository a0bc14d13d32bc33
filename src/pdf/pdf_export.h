#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Printing a finished workbook to PDF, drawn by the program itself: no spreadsheet
// application is needed, and every photo shows upright, linked ones included.
namespace pdf {

// Polled between pages; true ends the export (Error "PDF の作成を中止しました。").
using CancelFn = std::function<bool()>;
// Short Japanese progress texts, called on the exporting thread.
using ProgressFn = std::function<void(const QString&)>;
// (pages drawn, pages of the whole book), after each page, on the exporting thread.
using PagesFn = std::function<void(int, int)>;

struct PdfResult {
    QString pdf_path;
    int pages = 0;
    // Conditions that did not stop the export: pictures that could not be read print as
    // empty frames, with their file named here.
    QStringList warnings;
};

// Draws every sheet of the workbook at xlsx_path that prints (hidden sheets do not) page
// by page as a spreadsheet application prints it: paper, margins, centring, zoom and fit
// to pages, manual breaks, print areas, column widths and row heights, merged cells,
// borders, fills, fonts, alignment, wrapping and shrinking, headers and footers, and the
// pictures of each sheet's drawing, embedded or linked, upright by their EXIF orientation,
// at most 300 dpi at their printed size; a picture shown more than once is stored once.
// Texts stay texts with their fonts embedded.
//
// The PDF replaces pdf_path in one step when it is complete; on failure or cancellation
// nothing is left and an existing file stays as it was. Needs a QGuiApplication (fonts);
// runs on any thread, one export at a time per thread. Throws base::Error with
// the user's message.
PdfResult write_workbook_pdf(const QString& xlsx_path, const QString& pdf_path,
                             const CancelFn& cancelled = {}, const ProgressFn& progress = {},
                             const PagesFn& pages_done = {});

// The PDF that belongs beside a workbook: "現場A_写真帳.xlsx" -> "現場A_写真帳.pdf".
QString pdf_path_for(const QString& xlsx_path);

}  // namespace pdf
