#pragma once

#include <QSettings>
#include <QStringList>
#include <memory>

namespace settings_store {

// The settings as opened at start, and what the user must be told about it.
struct OpenedSettings {
    std::unique_ptr<QSettings> q;
    // The settings file's path, also when q works on a throwaway file instead.
    QString path;
    // Japanese sentences: a settings file or a predecessor's file that was not read.
    QStringList warnings;
    // False when the file could not be used: q then works on a throwaway file, and no
    // change reaches the settings file, which is left as it was.
    bool kept = true;
};

// The one settings file, in INI form at settings_path(). When the file does not exist yet,
// the predecessor's settings are taken over first. A file that must not be read (see
// settings_file_problem) is left alone: the settings start from the defaults and are not
// saved, and warnings says why.
OpenedSettings open_app_settings();

// open_app_settings() without the warnings.
std::unique_ptr<QSettings> app_settings();

}  // namespace settings_store
