/*
 * Decides where the settings file lives: the program folder when a probe file can be created and
 * removed there, else the per-user folder. It also names the program-folder file that is read but
 * not written, and the predecessor's files. program_dir gives a test override precedence over the
 * executable's folder.
 */
#include "settings_store/settings_location.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include "base/user_folders.h"

#include "core/template_locate.h"
#include "settings_store/settings_keys.h"

namespace settings_store {

namespace {

QString& program_dir_override() {
    // The override lives in a function-local static, and an empty value means no override.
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

bool is_writable(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return false;
    }
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".kanamiru-write-probe-XXXXXX")));
    if (!probe.open()) {
        return false;
    }
    probe.close();
    // The removal has to succeed as well, so a folder that allows creating files but not deleting
    // them counts as not writable.
    return probe.remove();
}

QString settings_folder() {
    const QString program = program_dir();
    if (is_writable(program)) {
        return program;
    }
    const QString per_user = base::per_user_dir();
    // The result of mkpath is not checked; the path is returned either way.
    QDir().mkpath(per_user);
    return per_user;
}

QString settings_path() {
    return QDir(settings_folder()).filePath(QString::fromUtf8(SETTINGS_FILENAME));
}

QString read_only_settings_path(const QString& settings_path) {
    const QString in_program = QDir(program_dir()).filePath(QString::fromUtf8(SETTINGS_FILENAME));
    // Both paths are made absolute first, so a relative settings_path naming the program folder's
    // own file still yields empty.
    if (QFileInfo(settings_path).absoluteFilePath() == QFileInfo(in_program).absoluteFilePath() ||
        !QFileInfo::exists(in_program)) {
        return {};
    }
    return in_program;
}

QStringList old_settings_paths() {
    const QString old_name = QString::fromUtf8(OLD_SETTINGS_FILENAME);
    return {
        QDir(program_dir()).filePath(old_name),
        QDir(QDir(base::per_user_base_dir()).filePath(QString::fromUtf8(OLD_APPDATA_DIRNAME)))
            .filePath(old_name),
    };
}

}  // namespace settings_store
