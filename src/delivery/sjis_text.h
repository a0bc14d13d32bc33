#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Shift_JIS within JIS X 0208, from the program's own table: Qt 6 has no Shift_JIS codec
// of its own (only through ICU, which not every build carries), and a record that a
// Japanese Windows program writes must not hold what other readers cannot show.
namespace delivery {

// Why a character cannot go into the record.
enum class CharFault { none, control, half_width_kana, machine_dependent, broken, not_jis };

struct CharFinding {
    CharFault fault = CharFault::none;
    QString character;  // the character as the user sees it (a lone surrogate as is)
    char32_t code = 0;
    int position = 0;  // 1-based, in characters

    // "「①」(U+2460, 3 文字目) は機種依存文字のため使えません".
    QString message() const;
};

// The first character of text that the record cannot hold; fault none when all can.
CharFinding find_unencodable(const QString& text);

// text in Shift_JIS; nothing when a character cannot be encoded (see find_unencodable).
// A whole document may hold line breaks and tabs (layout), never a field.
enum class Layout { refused, allowed };
std::optional<QByteArray> encode_sjis(const QString& text, Layout layout = Layout::refused);

// Bytes text takes in Shift_JIS: 1 per ASCII character, 2 per other.
int sjis_length(const QString& text);

}  // namespace delivery
