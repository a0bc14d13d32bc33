#include "settings_store/app_settings.h"

#include <QDir>
#include <QFileInfo>

#include "base/error.h"
#include "settings_store/settings_location.h"
#include "settings_store/settings_migration.h"

namespace settings_store {

namespace {

// The values of the program folder's settings file when that folder is read-only; empty,
// with the reason in warnings, when the file must not be read.
QVariantMap read_only_values(const QString& source, QStringList* warnings) {
    try {
        return read_settings_values(source);
    } catch (const base::Error& error) {
        *warnings << error.message() + QStringLiteral("このファイルの設定は使いません。");
        return {};
    }
}

}  // namespace

OpenedSettings open_app_settings() {
    OpenedSettings opened;
    const QString path = settings_path();
    opened.read_only_source = read_only_settings_path(path);
    const QVariantMap beneath = opened.read_only_source.isEmpty()
                                    ? QVariantMap()
                                    : read_only_values(opened.read_only_source, &opened.warnings);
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
        opened.file = std::make_unique<SettingsFile>(path, QVariantMap(), false, beneath);
        return opened;
    }
    opened.file = std::make_unique<SettingsFile>(path, std::move(values), true, beneath);
    if (!existed && !opened.read_only_source.isEmpty()) {
        // Not a first run: the settings are the program folder's, and the predecessor's
        // are not taken over on top of them.
        opened.warnings << QStringLiteral(
                               "プログラムのフォルダに書き込めないため、そこにある設定ファイル"
                               "「%1」を読み込みました。設定の変更は「%2」に保存します。")
                               .arg(QDir::toNativeSeparators(opened.read_only_source),
                                    QDir::toNativeSeparators(path));
    } else if (!existed) {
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
