#include "settings_store/app_settings.h"

#include <QFileInfo>

#include "base/error.h"
#include "settings_store/settings_location.h"
#include "settings_store/settings_migration.h"

namespace settings_store {

OpenedSettings open_app_settings() {
    OpenedSettings opened;
    const QString path = settings_path();
    bool existed = false;
    QVariantMap values;
    try {
        values = read_settings_values(path);
        existed = QFileInfo::exists(path);
    } catch (const base::Error& error) {
        opened.warnings << error.message() +
                               QStringLiteral(
                                   "標準の設定で起動します。このファイルはそのまま残し、"
                                   "今回の設定の変更は保存されません。");
        opened.file = std::make_unique<SettingsFile>(path, QVariantMap(), false);
        return opened;
    }
    opened.file = std::make_unique<SettingsFile>(path, std::move(values), true);
    if (!existed) {
        QVariantMap taken;
        migrate_old(taken, &opened.warnings);
        for (auto it = taken.begin(); it != taken.end(); ++it) {
            opened.file->set_value(it.key(), it.value());
        }
        try {
            opened.file->save();
        } catch (const base::Error& error) {
            opened.warnings << error.message();
        }
    }
    return opened;
}

}  // namespace settings_store
