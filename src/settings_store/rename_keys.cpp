#include "settings_store/rename_keys.h"

#include <algorithm>

#include "settings_store/settings.h"
#include "settings_store/value_rules.h"

namespace settings_store {

bool is_dup_style(const QString& key) {
    return std::any_of(DUP_STYLES.begin(), DUP_STYLES.end(),
                       [&](const DupStyle& s) { return key == QLatin1String(s.key); });
}

QString read_dup_style(const QSettings& q) {
    const QVariant value = q.value(QStringLiteral("dup_style"));
    const QString key = value.typeId() == QMetaType::QString ? value.toString() : QString();
    return is_dup_style(key) ? key : QString::fromLatin1(DEFAULT_DUP_STYLE);
}

int read_dup_start(const QSettings& q) {
    return std::clamp(_as_int(q.value(QStringLiteral("dup_start")), DEFAULT_DUP_START),
                      MIN_DUP_START, MAX_DUP_START);
}

QStringList read_list(const QSettings& q, const QString& key) {
    return _as_list(q.value(key));
}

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

QStringList remember(QSettings& q, const QString& key, const QString& text) {
    const QStringList before = read_list(q, key);
    const QStringList after = with_remembered(before, text);
    if (after != before) {
        q.setValue(key, after);
    }
    return after;
}

// Settings' getters and setters of the rename tab's keys.

QString Settings::dup_style() const {
    return read_dup_style(*q_);
}

void Settings::set_dup_style(const QString& style) {
    q_->setValue(QStringLiteral("dup_style"), style);
    q_->sync();
}

int Settings::dup_start() const {
    return read_dup_start(*q_);
}

void Settings::set_dup_start(int start) {
    q_->setValue(QStringLiteral("dup_start"), start);
    q_->sync();
}

QStringList Settings::words() const {
    return read_list(*q_, QStringLiteral("words"));
}

void Settings::set_words(const QStringList& words) {
    q_->setValue(QStringLiteral("words"), words);
    q_->sync();
}

QStringList Settings::name_history() const {
    return read_list(*q_, QStringLiteral("name_history"));
}

void Settings::set_name_history(const QStringList& names) {
    q_->setValue(QStringLiteral("name_history"), names);
    q_->sync();
}

QStringList Settings::dir_history() const {
    return read_list(*q_, QStringLiteral("dir_history"));
}

void Settings::set_dir_history(const QStringList& names) {
    q_->setValue(QStringLiteral("dir_history"), names);
    q_->sync();
}

}  // namespace settings_store
