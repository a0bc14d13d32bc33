#include "core/cell_size.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace photobook_core {

namespace {

struct DigitFont {
    // The names a workbook may give the font (Japanese and English), compared ignoring case.
    QStringList names;
    // The digits' advance in ems, for sizes the table below does not hold.
    double digit_em;
    // Whether hinting rounds the digits up to whole pixels (the Japanese MS fonts, whose
    // half-width glyphs are drawn from bitmaps at text sizes) rather than to the nearest.
    bool rounds_up;
};

// The fonts forms are made with: the standard fonts of Japanese and Western spreadsheet
// versions and what templates commonly name.
const std::vector<DigitFont>& digit_fonts() {
    static const std::vector<DigitFont> fonts = {
        {{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic")}, 0.5, true},
        {{QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic")}, 0.5, true},
        {{QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("MS PMincho")}, 0.5, true},
        {{QStringLiteral("ＭＳ 明朝"), QStringLiteral("MS Mincho")}, 0.5, true},
        {{QStringLiteral("MS UI Gothic")}, 0.5, true},
        {{QStringLiteral("游ゴシック"), QStringLiteral("Yu Gothic"),
          QStringLiteral("游ゴシック Medium"), QStringLiteral("Yu Gothic Medium")},
         0.54,
         false},
        {{QStringLiteral("游明朝"), QStringLiteral("Yu Mincho")}, 0.54, false},
        {{QStringLiteral("メイリオ"), QStringLiteral("Meiryo"), QStringLiteral("Meiryo UI")},
         0.54,
         false},
        {{QStringLiteral("Calibri")}, 0.47, false},
        {{QStringLiteral("Aptos Narrow")}, 0.47, false},
        {{QStringLiteral("Aptos")}, 0.55, false},
        {{QStringLiteral("Cambria")}, 0.5, false},
        {{QStringLiteral("Arial")}, 0.556, false},
        {{QStringLiteral("Times New Roman")}, 0.5, false},
        {{QStringLiteral("Courier New")}, 0.6, false},
    };
    return fonts;
}

// Widths the spreadsheet application is known to give, where an estimate could be off by
// a pixel: the standard fonts at their standard sizes.
struct KnownWidth {
    const char16_t* name;
    double size;
    int px;
};
constexpr KnownWidth KNOWN_WIDTHS[] = {
    {u"ＭＳ Ｐゴシック", 11, 8}, {u"MS PGothic", 11, 8}, {u"游ゴシック", 11, 8},
    {u"Yu Gothic", 11, 8},       {u"Calibri", 11, 7},    {u"Arial", 10, 7},
    {u"Aptos Narrow", 11, 7},
};

// The pixel height a size in points gets at 96 dpi, rounded as the system's font
// selection rounds it.
long long pixels_per_em(double size_points) {
    return static_cast<long long>(std::floor(size_points * 96.0 / 72.0 + 0.5));
}

}  // namespace

bool is_valid_col_width(double width) {
    return std::isfinite(width) && width >= 0 && width <= MAX_COL_WIDTH;
}

bool is_valid_row_height(double points) {
    return std::isfinite(points) && points >= 0 && points <= MAX_ROW_HEIGHT;
}

int max_digit_width_px(const QString& font_name, double size_points) {
    if (!std::isfinite(size_points) || size_points <= 0 || size_points > MAX_ROW_HEIGHT) {
        size_points = 11;
    }
    const QString name = font_name.trimmed();
    for (const KnownWidth& known : KNOWN_WIDTHS) {
        if (known.size == size_points &&
            name.compare(QString::fromUtf16(known.name), Qt::CaseInsensitive) == 0) {
            return known.px;
        }
    }
    const double ppem = static_cast<double>(pixels_per_em(size_points));
    for (const DigitFont& font : digit_fonts()) {
        if (font.names.contains(name, Qt::CaseInsensitive)) {
            const double px = ppem * font.digit_em;
            return std::max(
                1, static_cast<int>(font.rounds_up ? std::ceil(px - 1e-9) : std::floor(px + 0.5)));
        }
    }
    // A font the table does not know: digits a little over half an em, as in most text faces.
    return std::max(1, static_cast<int>(std::floor(ppem * 0.55 + 0.5)));
}

long long col_width_px(double width, int digit_px) {
    if (!is_valid_col_width(width) || digit_px <= 0) {
        return 0;
    }
    const double digit = digit_px;
    return static_cast<long long>(
        std::trunc((256.0 * width + std::trunc(128.0 / digit)) / 256.0 * digit));
}

long long CellSizeRule::col_px(std::optional<double> width) const {
    if (width && is_valid_col_width(*width)) {
        return col_width_px(*width, digit_px);
    }
    if (default_col_width && is_valid_col_width(*default_col_width) && *default_col_width > 0) {
        return col_width_px(*default_col_width, digit_px);
    }
    // The base width in digits, two pixels of margin on each side and one of grid line,
    // rounded up to a multiple of eight pixels, as spreadsheets size a column nobody sized.
    const int base = base_col_width >= 0 && base_col_width <= MAX_COL_WIDTH
                         ? base_col_width
                         : DEFAULT_BASE_COL_WIDTH;
    const long long px = static_cast<long long>(base) * std::max(digit_px, 1) + 5;
    return (px + 7) / 8 * 8;
}

double CellSizeRule::row_points(std::optional<double> height) const {
    if (height && is_valid_row_height(*height)) {
        return *height;
    }
    if (default_row_height && is_valid_row_height(*default_row_height) && *default_row_height > 0) {
        return *default_row_height;
    }
    return DEFAULT_ROW_HEIGHT;
}

long long CellSizeRule::row_emu(std::optional<double> height) const {
    // nearbyint keeps the default rounding mode: halves go to the even neighbour.
    return static_cast<long long>(std::nearbyint(row_points(height) * EMU_PER_POINT));
}

}  // namespace photobook_core
