/*
 * Converts between 1-based row and column numbers and A1-style text, and moves the references
 * inside a formula. The parsers accept an optional "$" before the letters and before the digits,
 * and bound results by MAX_ROW and MAX_COL. shift_formula_refs scans a formula character by
 * character, copying quoted text, bracketed parts and error literals unchanged. It hands each
 * name-like token to shift_token, which reads it with split_ref and column_number and writes it
 * back with column_letters.
 */
#include "core/ooxml/cell_ref.h"

namespace ooxml {

// Bijective base 26 with no zero digit: for 28, rest 1 gives "B" and col becomes 1, then rest 0
// gives "A", so "AB". Zero or a negative number gives "".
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
    // Three letters are the most any column up to MAX_COL needs, and longer text is rejected
    // before the sum can grow large.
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
    // "XFD" is 16384; "XFE" and above return 0.
    return number <= MAX_COL ? number : 0;
}

std::optional<CellRef> parse_cell_ref(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && text[i] == u'$') {
        ++i;
    }
    const qsizetype letters_start = i;
    // Only ASCII letters are taken here; column_number then rejects anything outside A to Z after
    // upper-casing.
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
    // Rejects trailing characters, a missing row, a leading zero such as "A01", and more than
    // seven digits, which keeps toInt within range.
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
    // Without a colon the text is one cell and the range is that cell alone; "A1:" fails because
    // the empty half does not parse.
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
    // A one-cell range is written without ":", so "A1:A1" comes back as "A1".
    if (range.first_row == range.last_row && range.first_col == range.last_col) {
        return first;
    }
    return first + u':' + cell_ref_text(range.last_row, range.last_col);
}

namespace {

// Covers the characters of references, defined names and function names alike; a whole run of them
// is taken as one token.
bool is_name_char(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$' || c == u'\\' || c == u'?';
}

// "$A$1", "B2" -> parts of a cell reference, or false.
bool split_ref(const QString& token, bool& col_abs, QString& letters, bool& row_abs,
               QString& digits) {
    qsizetype i = 0;
    col_abs = i < token.size() && token[i] == u'$';
    i += col_abs ? 1 : 0;
    const qsizetype letters_start = i;
    while (i < token.size() && token[i].unicode() < 128 && token[i].isLetter()) {
        ++i;
    }
    letters = token.mid(letters_start, i - letters_start);
    row_abs = i < token.size() && token[i] == u'$';
    i += row_abs ? 1 : 0;
    const qsizetype digits_start = i;
    while (i < token.size() && token[i] >= u'0' && token[i] <= u'9') {
        ++i;
    }
    digits = token.mid(digits_start, i - digits_start);
    // True only when the whole token was consumed; letters or digits may still be empty, which
    // shift_token checks.
    return i == token.size();
}

// One reference token moved, or nothing when the token is no reference. part_of_range
// tells whether a ":" joins it to a neighbour, where a lone column or row is a reference.
std::optional<QString> shift_token(const QString& token, bool part_of_range, int rows, int cols) {
    bool col_abs = false, row_abs = false;
    QString letters, digits;
    if (!split_ref(token, col_abs, letters, row_abs, digits)) {
        return std::nullopt;
    }
    const bool has_col = !letters.isEmpty();
    const bool has_row = !digits.isEmpty();
    // For "$3" the leading "$" was read as col_abs with no letters, and the swap moves it to the
    // row. If row_abs was set too, as in "$$3", the token is rejected.
    if (!has_col && col_abs) {
        // "$3" of "$3:$5": the "$" belongs to the row.
        std::swap(col_abs, row_abs);
        if (col_abs) {
            return std::nullopt;
        }
    }
    if (!has_col && !has_row) {
        return std::nullopt;
    }
    // A lone column "B" or row "3" counts only beside a colon, as in "B:D" or "3:5". A column
    // followed by "$", like "B$", is never a reference.
    if (has_col != has_row && (!part_of_range || (has_col && row_abs))) {
        return std::nullopt;
    }
    int col = 0;
    if (has_col) {
        col = column_number(letters);
        if (col == 0) {
            return std::nullopt;
        }
    }
    // long long, so adding rows to a row near MAX_ROW stays in range until the check below.
    long long row = 0;
    if (has_row) {
        if (digits.size() > 7 || digits.startsWith(u'0')) {
            return std::nullopt;
        }
        row = digits.toLongLong();
        if (row < 1 || row > MAX_ROW) {
            return std::nullopt;
        }
    }
    if (has_col && !col_abs) {
        col += cols;
    }
    if (has_row && !row_abs) {
        row += rows;
    }
    // "A1" moved by rows -1 gets row 0, so the whole token becomes #REF!, dropping its "$"
    // markers.
    if ((has_col && (col < 1 || col > MAX_COL)) || (has_row && (row < 1 || row > MAX_ROW))) {
        return QStringLiteral("#REF!");
    }
    QString out;
    if (has_col) {
        out += (col_abs ? QStringLiteral("$") : QString()) + column_letters(col);
    }
    if (has_row) {
        out += (row_abs ? QStringLiteral("$") : QString()) + QString::number(row);
    }
    return out;
}

}  // namespace

QString shift_formula_refs(const QString& formula, int rows, int cols) {
    QString out;
    out.reserve(formula.size() + 8);
    const qsizetype n = formula.size();
    qsizetype i = 0;
    // Copies a quoted run ("text" or 'sheet name'), a doubled quote standing for itself.
    const auto copy_quoted = [&](QChar quote) {
        out += formula[i++];
        while (i < n) {
            out += formula[i];
            if (formula[i++] == quote) {
                if (i < n && formula[i] == quote) {
                    out += formula[i++];
                } else {
                    break;
                }
            }
        }
    };
    while (i < n) {
        const QChar c = formula[i];
        if (c == u'"' || c == u'\'') {
            copy_quoted(c);
        } else if (c == u'[') {
            // Structured references and external book numbers.
            int depth = 0;
            // Nesting is tracked, so Table[[#This Row],[A]] is copied whole, including anything
            // inside that looks like a reference.
            do {
                depth += formula[i] == u'[' ? 1 : formula[i] == u']' ? -1 : 0;
                out += formula[i++];
            } while (i < n && depth > 0);
        } else if (c == u'#') {
            // Error literals such as #REF! or #N/A.
            out += formula[i++];
            // The digit 0 is let in for "#DIV/0!"; any other character ends the literal.
            while (i < n && (formula[i].isLetter() || formula[i] == u'/' || formula[i] == u'!' ||
                             formula[i] == u'?' || formula[i] == u'0')) {
                out += formula[i++];
            }
        } else if (is_name_char(c)) {
            const qsizetype start = i;
            while (i < n && is_name_char(formula[i])) {
                ++i;
            }
            const QString token = formula.mid(start, i - start);
            // A function name or a sheet name is not a reference.
            const QChar next = i < n ? formula[i] : QChar();
            const QChar before = start > 0 ? formula[start - 1] : QChar();
            std::optional<QString> moved;
            if (next != u'(' && next != u'!') {
                // The neighbours decide part_of_range: in "B:D" both B and D touch the colon.
                moved = shift_token(token, next == u':' || before == u':', rows, cols);
            }
            // Tokens that are no reference, such as TRUE or a defined name, are copied as they
            // were.
            out += moved ? *moved : token;
        } else {
            out += formula[i++];
        }
    }
    return out;
}

}  // namespace ooxml
