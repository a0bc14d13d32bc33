/*
 * Takes the predecessor's settings into values: first its INI file beside the executable, then the
 * one in its per-user folder, then its native user-scope store. copy_settings never overwrites a
 * key that is already present, so values already there win, and otherwise the first source holding
 * a key wins. Each file is checked by settings_file_problem before QSettings reads it.
 */
#include "settings_store/settings_migration.h"

#include <QFileInfo>
#include <QSettings>
#include <algorithm>

#include "settings_store/settings_file_check.h"
#include "settings_store/settings_keys.h"
#include "settings_store/settings_location.h"

namespace settings_store {

namespace {

template <std::size_t N>
bool listed(const std::array<const char*, N>& keys, const QString& key) {
    return std::any_of(keys.begin(), keys.end(),
                       [&](const char* k) { return key == QLatin1String(k); });
}

}  // namespace

int copy_settings(const QSettings& src, QVariantMap& dst) {
    int copied = 0;
    for (const QString& key : src.allKeys()) {
        // Skipping keys already in dst is what gives earlier sources and existing values
        // precedence.
        if (listed(OBSOLETE_KEYS, key) || dst.contains(key)) {
            continue;
        }
        const QVariant value = src.value(key);
        if (listed(PATH_KEYS, key)) {
            const QString path = value.toString();
            // A path key is kept only while it names an existing folder; an empty or vanished path
            // is dropped and not counted.
            if (path.isEmpty() || !QFileInfo(path).isDir()) {
                continue;
            }
        }
        dst.insert(key, value);
        ++copied;
    }
    return copied;
}

int migrate_old(QVariantMap& values, QStringList* warnings) {
    int copied = 0;
    for (const QString& path : old_settings_paths()) {
        // A file with a problem is skipped, with a warning when a list was given; a missing file
        // has no problem and is passed over by the isFile test below.
        if (const std::optional<QString> problem = settings_file_problem(path)) {
            if (warnings) {
                *warnings << *problem + QStringLiteral("以前のソフトの設定は引き継ぎません。");
            }
            continue;
        }
        if (QFileInfo(path).isFile()) {
            const QSettings old(path, QSettings::IniFormat);
            copied += copy_settings(old, values);
        }
    }
    QSettings native(QSettings::NativeFormat, QSettings::UserScope, QString::fromUtf8(OLD_REG_ORG),
                     QString::fromUtf8(OLD_REG_APP));
    // Only the current user's branch of the predecessor counts, not the organisation-wide
    // or machine-wide branches that QSettings would otherwise read through.
    native.setFallbacksEnabled(false);
    copied += copy_settings(native, values);
    return copied;
}

}  // namespace settings_store
