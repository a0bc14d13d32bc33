#include "settings_store/app_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>

#include "settings_store/settings_file_check.h"
#include "settings_store/settings_keys.h"
#include "settings_store/settings_location.h"
#include "settings_store/settings_migration.h"

namespace settings_store {

namespace {

// A fresh file of this run only, for settings that must not touch the real file.
QString throwaway_settings_path() {
    static QTemporaryDir dir;
    static std::atomic<int> serial{0};
    const QString name =
        QStringLiteral("settings-%1-%2.ini")
            .arg(QString::number(QCoreApplication::applicationPid()), QString::number(++serial));
    return dir.isValid() ? QDir(dir.path()).filePath(name) : QDir::temp().filePath(name);
}

}  // namespace

OpenedSettings open_app_settings() {
    OpenedSettings opened;
    const QString path = settings_path();
    opened.path = path;
    if (const std::optional<QString> problem = settings_file_problem(path)) {
        opened.warnings << *problem + QStringLiteral(
                                          "標準の設定で起動します。このファイルはそのまま残し、"
                                          "今回の設定の変更は保存されません。");
        opened.kept = false;
        opened.q = std::make_unique<QSettings>(throwaway_settings_path(), QSettings::IniFormat);
        return opened;
    }
    const bool existed = QFileInfo::exists(path);
    opened.q = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (!existed) {
        migrate_old(*opened.q, &opened.warnings);
    }
    return opened;
}

std::unique_ptr<QSettings> app_settings() {
    return open_app_settings().q;
}

}  // namespace settings_store
