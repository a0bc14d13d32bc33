#include "settings_store/rename_keys.h"

#include <algorithm>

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
    return _as_int(q.value(QStringLiteral("dup_start")), DEFAULT_DUP_START);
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

}  // namespace settings_store
