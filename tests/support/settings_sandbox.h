#pragma once

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "settings_store/settings_location.h"

namespace test_support {

// Keeps every settings file a test touches inside one temporary folder: the program
// folder, the per-user base folder (APPDATA) and the predecessor's native settings.
// Header-only, so that only tests that link settings_store pay for it.
class SettingsSandbox {
  public:
    SettingsSandbox() {
        QDir(root.path()).mkpath(QStringLiteral("program"));
        QDir(root.path()).mkpath(QStringLiteral("appdata"));
        QDir(root.path()).mkpath(QStringLiteral("native"));
        settings_store::set_program_dir_override(program_dir());
        qputenv("APPDATA", appdata_dir().toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, native_dir());
    }
    ~SettingsSandbox() {
        settings_store::set_program_dir_override(QString());
        qunsetenv("APPDATA");
    }
    SettingsSandbox(const SettingsSandbox&) = delete;
    SettingsSandbox& operator=(const SettingsSandbox&) = delete;

    QString path(const QString& name) const { return QDir(root.path()).filePath(name); }
    QString program_dir() const { return path(QStringLiteral("program")); }
    QString appdata_dir() const { return path(QStringLiteral("appdata")); }
    // Where QSettings keeps the native settings of an organisation on this platform.
    QString native_dir() const { return path(QStringLiteral("native")); }
    QString settings_file() const {
        return QDir(program_dir()).filePath(QStringLiteral("カナミル設定.ini"));
    }

    QTemporaryDir root;
};

}  // namespace test_support
