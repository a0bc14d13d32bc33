/*
 * Checks one SheetModel before any page is drawn and throws at the first number that cannot print.
 * It tests the margins against the paper of the sheet's own code and orientation, then the default
 * and per-column widths and per-row heights by core's validity tests, then each picture's anchor
 * and extent in EMU. Every refusal goes through refuse, so the message always names the sheet, and
 * the first failing check is the one reported.
 */
#include "pdf/sheet_check.h"

#include <QLocale>
#include <cmath>

#include "base/error.h"
#include "core/cell_size.h"
#include "pdf/page_layout.h"

namespace pdf {

namespace {

using base::Error;
using photobook_core::is_valid_col_width;
using photobook_core::is_valid_row_height;

constexpr double POINTS_PER_INCH = 72.0;
// The least room margins may leave for the cells, each way: less prints a cell a page.
constexpr double MIN_BODY_POINTS = POINTS_PER_INCH;
// No picture on a sheet reaches this far (about 100 m) or is this large.
constexpr double MAX_PICTURE_EMU = 1e12;

QString number(double value) {
    return QString::number(value, 'g', 6);
}

// Never returns: each check below relies on this to stop at the first problem.
[[noreturn]] void refuse(const SheetModel& sheet, const QString& what) {
    throw Error(QStringLiteral("シート「%1」は印刷できない書式です: %2").arg(sheet.name, what));
}

// Negative values and anything past 1e12 EMU fail; the value is compared as a double.
bool usable_emu(long long value) {
    return value >= 0 && static_cast<double>(value) <= MAX_PICTURE_EMU;
}

}  // namespace

void check_printable(const SheetModel& sheet) {
    const PageSetup& page = sheet.page;
    const std::pair<const char*, double> margins[] = {
        {"左", page.left},   {"右", page.right},        {"上", page.top},
        {"下", page.bottom}, {"ヘッダー", page.header}, {"フッター", page.footer},
    };
    // The paper is compared below with margins turned into points; landscape swaps the sides so
    // that left and right margins meet the paper's width.
    QSizeF paper = paper_size(page.paper_size);
    if (page.landscape) {
        paper.transpose();
    }
    // Each margin alone is bounded by the longer paper side, whatever its direction: on paper of
    // 595 x 842 points, a 12-inch margin (864 points) is refused.
    for (const auto& [side, inches] : margins) {
        if (!std::isfinite(inches) || inches < 0 ||
            inches * POINTS_PER_INCH > std::max(paper.width(), paper.height())) {
            refuse(sheet, QStringLiteral("%1の余白 %2 インチは用紙に収まりません")
                              .arg(QString::fromUtf8(side), number(inches)));
        }
    }
    // Opposite margins together must leave an inch: a width of 595 points with 3.8-inch left and
    // right margins (547.2 points) leaves 47.8 points and is refused. Header and footer margins
    // are not in this sum.
    if (paper.width() - (page.left + page.right) * POINTS_PER_INCH < MIN_BODY_POINTS ||
        paper.height() - (page.top + page.bottom) * POINTS_PER_INCH < MIN_BODY_POINTS) {
        refuse(sheet, QStringLiteral("余白が用紙より広く、セルを印刷する場所が残りません"));
    }
    if (sheet.default_col_width && !is_valid_col_width(*sheet.default_col_width)) {
        refuse(sheet, QStringLiteral("既定の列幅 %1").arg(number(*sheet.default_col_width)));
    }
    // base_col_width is an int, checked only by range and shown without number().
    if (sheet.base_col_width < 0 || sheet.base_col_width > photobook_core::MAX_COL_WIDTH) {
        refuse(sheet, QStringLiteral("既定の列幅 %1").arg(sheet.base_col_width));
    }
    if (sheet.default_row_height && !is_valid_row_height(*sheet.default_row_height)) {
        refuse(sheet, QStringLiteral("既定の行の高さ %1").arg(number(*sheet.default_row_height)));
    }
    for (const ColumnSpec& column : sheet.columns) {
        if (column.width && !is_valid_col_width(*column.width)) {
            refuse(sheet, QStringLiteral("列幅 %1").arg(number(*column.width)));
        }
    }
    for (const auto& [row, spec] : sheet.rows) {
        if (spec.height && !is_valid_row_height(*spec.height)) {
            refuse(
                sheet,
                QStringLiteral("%1 行目の高さ %2").arg(QString::number(row), number(*spec.height)));
        }
    }
    // An absolute anchor needs only x and y; a cell anchor needs all four offsets and non-negative
    // cells; both need a usable extent.
    for (const PictureSpec& p : sheet.pictures) {
        const bool placed = p.absolute ? usable_emu(p.x) && usable_emu(p.y)
                                       : usable_emu(p.from_coloff) && usable_emu(p.from_rowoff) &&
                                             usable_emu(p.to_coloff) && usable_emu(p.to_rowoff) &&
                                             p.from_col >= 0 && p.from_row >= 0 && p.to_col >= 0 &&
                                             p.to_row >= 0;
        if (!placed || !usable_emu(p.cx) || !usable_emu(p.cy)) {
            refuse(sheet, QStringLiteral("図の位置か大きさが正しくありません"));
        }
    }
}

}  // namespace pdf
