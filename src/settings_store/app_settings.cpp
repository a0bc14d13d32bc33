#include "settings_store/app_settings.h"

#include <QFileInfo>

#include "settings_store/settings_location.h"
#include "settings_store/settings_migration.h"

namespace settings_store {

std::unique_ptr<QSettings> app_settings() {
    const QString path = settings_path();
    const bool existed = QFileInfo::exists(path);
    auto q = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (!existed) {
        _migrate_old(*q);
    }
    return q;
}

}  // namespace settings_store
