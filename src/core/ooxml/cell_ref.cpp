#include "core/ooxml/cell_ref.h"

namespace ooxml {

namespace {

constexpr int MAX_ROW = 1048576;
constexpr int MAX_COL = 16384;

}  // namespace

QString column_letters(int col) {
    QString letters;
    while (col > 0) {
        const int rest = (col - 1) % 26;
        letters.prepend(QChar(u'A' + rest));
        col = (col - 1) / 26;
    }
    return letters;
}

int column_number(const QString& letters) {
    if (letters.isEmpty() || letters.size() > 3) {
        return 0;
    }
    int number = 0;
    for (const QChar ch : letters) {
        const char16_t up = ch.toUpper().unicode();
        if (up < u'A' || up > u'Z') {
            return 0;
        }
        number = number * 26 + (up - u'A' + 1);
    }
    return number <= MAX_COL ? number : 0;
}

std::optional<CellRef> parse_cell_ref(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && text[i] == u'$') {
        ++i;
    }
    const qsizetype letters_start = i;
    while (i < n && text[i].isLetter() && text[i].unicode() < 128) {
        ++i;
    }
    const int col = column_number(text.mid(letters_start, i - letters_start));
    if (col == 0) {
        return std::nullopt;
    }
    if (i < n && text[i] == u'$') {
        ++i;
    }
    const qsizetype digits_start = i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        ++i;
    }
    if (i != n || i == digits_start || text[digits_start] == u'0' || n - digits_start > 7) {
        return std::nullopt;
    }
    const int row = text.mid(digits_start).toInt();
    if (row < 1 || row > MAX_ROW) {
        return std::nullopt;
    }
    return CellRef{row, col};
}

QString cell_ref_text(int row, int col) {
    return column_letters(col) + QString::number(row);
}

std::optional<CellRange> parse_range_ref(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    const auto first = parse_cell_ref(colon < 0 ? text : text.left(colon));
    const auto last = colon < 0 ? first : parse_cell_ref(text.mid(colon + 1));
    if (!first || !last) {
        return std::nullopt;
    }
    // "B5:A1" names the same rectangle as "A1:B5".
    return CellRange{std::min(first->row, last->row), std::min(first->col, last->col),
                     std::max(first->row, last->row), std::max(first->col, last->col)};
}

QString range_ref_text(const CellRange& range) {
    const QString first = cell_ref_text(range.first_row, range.first_col);
    if (range.first_row == range.last_row && range.first_col == range.last_col) {
        return first;
    }
    return first + u':' + cell_ref_text(range.last_row, range.last_col);
}

}  // namespace ooxml
