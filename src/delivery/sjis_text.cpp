/*
 * Checks and encodes text for a Shift_JIS record by looking characters up in the program's own JIS
 * X 0208 table. fault_of sorts one code point into a fault or none. find_unencodable uses it to
 * report the first bad character with its 1-based position, and message() turns that finding into
 * text. encode_sjis uses it to refuse the whole text on any fault, and sjis_length counts bytes
 * without encoding anything.
 */
#include "delivery/sjis_text.h"

#include <algorithm>

#include "delivery/jis0208_table.h"

namespace delivery {

namespace {

// Binary search by Unicode value, so JIS0208_TABLE must be sorted ascending by its unicode field.
// Code points above the BMP can never match a table entry.
std::optional<std::uint16_t> jis_code(char32_t code) {
    if (code > 0xFFFF) {
        return std::nullopt;
    }
    const auto* end = JIS0208_TABLE + JIS0208_TABLE_SIZE;
    const auto* it = std::lower_bound(
        JIS0208_TABLE, end, char16_t(code),
        [](const Jis0208Entry& entry, char16_t value) { return entry.unicode < value; });
    if (it == end || it->unicode != char16_t(code)) {
        return std::nullopt;
    }
    return it->sjis;
}

bool machine_dependent(char32_t code) {
    if (code >= 0xE000 && code <= 0xF8FF) {
        return true;  // private use: a user's own glyphs (外字)
    }
    // binary_search needs MACHINE_DEPENDENT sorted ascending.
    return code <= 0xFFFF &&
           std::binary_search(MACHINE_DEPENDENT, MACHINE_DEPENDENT + MACHINE_DEPENDENT_SIZE,
                              char16_t(code));
}

// Order matters: controls (including tab and line breaks) are caught first, then printable ASCII
// passes, and the half-width kana range is refused before the table is consulted. For code 0x80
// and above, none therefore means jis_code succeeded, which encode_sjis relies on.
CharFault fault_of(char32_t code) {
    if (code < 0x20 || code == 0x7F) {
        return CharFault::control;
    }
    if (code < 0x7F) {
        return CharFault::none;
    }
    if (code >= 0xFF61 && code <= 0xFF9F) {
        return CharFault::half_width_kana;
    }
    if (jis_code(code)) {
        return CharFault::none;
    }
    return machine_dependent(code) ? CharFault::machine_dependent : CharFault::not_jis;
}

}  // namespace

QString CharFinding::message() const {
    // Upper-case hex padded to at least four digits, so a tab (0x9) shows as U+0009.
    const QString hex =
        QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    const QString pos = QString::number(position);
    QString where;
    if (fault == CharFault::broken) {
        where = QStringLiteral("%1 文字目の壊れた文字").arg(pos);
    } else if (fault == CharFault::control) {
        where = QStringLiteral("%1 文字目の制御文字 (U+%2)").arg(pos, hex);
    } else {
        where = QStringLiteral("「%1」(U+%2, %3 文字目)").arg(character, hex, pos);
    }
    switch (fault) {
        case CharFault::none:
            return {};
        case CharFault::control:
            return where + QStringLiteral(" は使えません（改行やタブも使えません）");
        case CharFault::half_width_kana:
            return where + QStringLiteral(" は半角カナのため使えません。全角で入力してください");
        case CharFault::machine_dependent:
            return where + QStringLiteral(" は機種依存文字のため使えません");
        case CharFault::broken:
            return where + QStringLiteral(" は文字として読めないため使えません");
        case CharFault::not_jis:
            return where + QStringLiteral(" は Shift_JIS (JIS X 0208) で表せないため使えません");
    }
    return {};
}

CharFinding find_unencodable(const QString& text) {
    int position = 0;
    // position counts a surrogate pair as one character. In "a😀b" the emoji is found at position 2
    // as not_jis, because it lies above 0xFFFF.
    for (qsizetype i = 0; i < text.size(); ++i) {
        ++position;
        const QChar ch = text.at(i);
        char32_t code = ch.unicode();
        QString shown(ch);
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(ch, text.at(i + 1));
            shown = text.mid(i, 2);
            ++i;
        } else if (ch.isSurrogate()) {
            return {CharFault::broken, shown, code, position};
        }
        const CharFault fault = fault_of(code);
        if (fault != CharFault::none) {
            return {fault, shown, code, position};
        }
    }
    return {};
}

std::optional<QByteArray> encode_sjis(const QString& text, Layout layout) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar ch : text) {
        const char16_t code = ch.unicode();
        // Layout characters are let through only when allowed; otherwise fault_of reports them as
        // control and the whole text is refused.
        const bool layout_char = code == '\r' || code == '\n' || code == '\t';
        if (layout_char && layout == Layout::allowed) {
            out.append(char(code));
            continue;
        }
        if (ch.isSurrogate() || fault_of(code) != CharFault::none) {
            return std::nullopt;
        }
        if (code < 0x80) {
            out.append(char(code));
            continue;
        }
        // Cannot be empty here: fault_of returned none for a non-ASCII code only when jis_code
        // found it.
        const std::uint16_t sjis = *jis_code(code);
        out.append(char(sjis >> 8));
        out.append(char(sjis & 0xFF));
    }
    return out;
}

int sjis_length(const QString& text) {
    int n = 0;
    // A pair adds 2 (high surrogate) plus 0 (low surrogate), so it counts as one two-byte
    // character even though encode_sjis refuses it.
    for (const QChar ch : text) {
        n += ch.unicode() < 0x80 ? 1 : (ch.isLowSurrogate() ? 0 : 2);
    }
    return n;
}

}  // namespace delivery
