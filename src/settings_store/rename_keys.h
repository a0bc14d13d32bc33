#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>

// The rules of the rename tab's keys in the settings file. The tab itself reads and writes
// them through settings_store::Settings (its getters apply these rules).
namespace settings_store {

// One duplicate-number style: key, label shown in the settings dialog, suffix ("{n}"
// stands for the number).
struct DupStyle {
    const char* key;
    const char* label;
    const char* suffix;
};

inline constexpr std::array<DupStyle, 4> DUP_STYLES{{
    {"underscore", "名前_2, 名前_3", "_{n}"},
    {"paren", "名前(2), 名前(3)", "({n})"},
    {"paren_space", "名前 (2), 名前 (3)", " ({n})"},
    {"hyphen", "名前-2, 名前-3", "-{n}"},
}};
inline constexpr const char* DEFAULT_DUP_STYLE = "underscore";
inline constexpr int DEFAULT_DUP_START = 2;
inline constexpr int HISTORY_MAX = 30;
inline constexpr int MIN_DUP_START = 1;
inline constexpr int MAX_DUP_START = 99;

bool is_dup_style(const QString& key);

// The stored value of "dup_style": one of the four styles, else "underscore".
QString dup_style_of(const QVariant& value);
// The stored value of "dup_start": a whole number clamped to 1..99, else 2; a huge stored
// number would otherwise overflow the suffix count.
int dup_start_of(const QVariant& value);

// The same rules applied to the keys of a file read by QSettings.
QString read_dup_style(const QSettings& q);
int read_dup_start(const QSettings& q);
// "words", "name_history", "dir_history".
QStringList read_list(const QSettings& q, const QString& key);

// The history `list` after remembering `text`: trimmed, blank ignored, moved or put to
// the front, cut to HISTORY_MAX.
QStringList with_remembered(QStringList list, const QString& text);

}  // namespace settings_store
