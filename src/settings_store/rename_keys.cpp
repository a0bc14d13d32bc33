/*
 * Reading rules for the rename tab's keys, shared by two paths. One is the Settings getters, which
 * read the in-memory SettingsFile. The other is the read_* functions, which read a QSettings. Both
 * end in dup_style_of, dup_start_of and as_list, so each path falls back the same way on a bad
 * value. with_remembered builds the new history list that a caller then stores.
 */
#include "settings_store/rename_keys.h"

#include <algorithm>

#include "settings_store/settings.h"
#include "settings_store/value_rules.h"

namespace settings_store {

// Exact, case-sensitive match against the keys in DUP_STYLES.
bool is_dup_style(const QString& key) {
    return std::any_of(DUP_STYLES.begin(), DUP_STYLES.end(),
                       [&](const DupStyle& s) { return key == QLatin1String(s.key); });
}

QString dup_style_of(const QVariant& value) {
    // Only a stored text is taken. A number or list becomes an empty key, which matches no style
    // and so reads as the default.
    const QString key = value.typeId() == QMetaType::QString ? value.toString() : QString();
    return is_dup_style(key) ? key : QString::fromLatin1(DEFAULT_DUP_STYLE);
}

int dup_start_of(const QVariant& value) {
    // Example: a stored 500 reads as 99 and 0 reads as 1. A value that as_int cannot read gives 2.
    return std::clamp(as_int(value, DEFAULT_DUP_START), MIN_DUP_START, MAX_DUP_START);
}

QString read_dup_style(const QSettings& q) {
    return dup_style_of(q.value(QStringLiteral("dup_style")));
}

int read_dup_start(const QSettings& q) {
    return dup_start_of(q.value(QStringLiteral("dup_start")));
}

QStringList read_list(const QSettings& q, const QString& key) {
    return as_list(q.value(key));
}

// Example: list ["b", "a"] and text " a " give entry "a". Every copy of it is removed, then it is
// put first, giving ["a", "b"]. A 31st entry is dropped from the end.
QStringList with_remembered(QStringList list, const QString& text) {
    const QString entry = text.trimmed();
    if (entry.isEmpty()) {
        return list;
    }
    list.removeAll(entry);
    list.prepend(entry);
    while (list.size() > HISTORY_MAX) {
        list.removeLast();
    }
    return list;
}

// Settings' getters and setters of the rename tab's keys.

QString Settings::dup_style() const {
    // Same rule as read_dup_style, applied to the value held in memory.
    return dup_style_of(value(QStringLiteral("dup_style")));
}

void Settings::set_dup_style(const QString& style) {
    // Stored as given; the getter validates on each read.
    store(QStringLiteral("dup_style"), style);
}

int Settings::dup_start() const {
    return dup_start_of(value(QStringLiteral("dup_start")));
}

void Settings::set_dup_start(int start) {
    store(QStringLiteral("dup_start"), start);
}

QStringList Settings::words() const {
    return as_list(value(QStringLiteral("words")));
}

void Settings::set_words(const QStringList& words) {
    store(QStringLiteral("words"), words);
}

QStringList Settings::name_history() const {
    return as_list(value(QStringLiteral("name_history")));
}

void Settings::set_name_history(const QStringList& names) {
    store(QStringLiteral("name_history"), names);
}

QStringList Settings::dir_history() const {
    return as_list(value(QStringLiteral("dir_history")));
}

void Settings::set_dir_history(const QStringList& names) {
    store(QStringLiteral("dir_history"), names);
}

}  // namespace settings_store
