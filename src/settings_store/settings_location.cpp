#include "settings_store/settings_location.h"

#include <QDir>
#include <QFile>

#include "core/template_locate.h"
#include "settings_store/settings_keys.h"

namespace settings_store {

namespace {

QString& program_dir_override() {
    static QString dir;
    return dir;
}

}  // namespace

QString program_dir() {
    if (!program_dir_override().isEmpty()) {
        return program_dir_override();
    }
    return photobook_core::app_dir();
}

void set_program_dir_override(const QString& dir) {
    program_dir_override() = dir;
}

QString per_user_base_dir() {
    const QString appdata = qEnvironmentVariable("APPDATA");
    if (!appdata.isEmpty()) {
        return appdata;
    }
    return QDir::homePath();
}

bool _is_writable(const QString& folder) {
    if (folder.isEmpty()) {
        return false;
    }
    QFile probe(QDir(folder).filePath(QStringLiteral(".__write_test")));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    probe.close();
    return probe.remove();
}

QString _settings_folder() {
    const QString program = program_dir();
    if (_is_writable(program)) {
        return program;
    }
    const QString per_user = QDir(per_user_base_dir()).filePath(QString::fromUtf8(APPDATA_DIRNAME));
    QDir().mkpath(per_user);
    return per_user;
}

QString settings_path() {
    return QDir(_settings_folder()).filePath(QString::fromUtf8(SETTINGS_FILENAME));
}

QStringList _old_settings_paths() {
    const QString old_name = QString::fromUtf8(OLD_SETTINGS_FILENAME);
    return {
        QDir(program_dir()).filePath(old_name),
        QDir(QDir(per_user_base_dir()).filePath(QString::fromUtf8(OLD_APPDATA_DIRNAME)))
            .filePath(old_name),
    };
}

}  // namespace settings_store
