#pragma once

#include <QStringList>
#include <memory>

#include "settings_store/settings_file.h"

namespace settings_store {

// The settings as opened at start, and what the user must be told about it.
struct OpenedSettings {
    std::unique_ptr<SettingsFile> file;
    // Japanese sentences: a settings file or a predecessor's file that was not read, a
    // takeover that could not be written.
    QStringList warnings;
    // The settings file in the program folder that was read but will not be written (the
    // folder is read-only): changes go to file's path. Empty when there is none.
    QString read_only_source;
};

// The one settings file, at settings_path(). When the file does not exist yet, the
// predecessor's settings are taken over first and written at once. A file that must not
// be read (see read_settings_file) is left alone: the settings start from the defaults and
// are not saved, and warnings says why. When the program folder is read-only, a settings
// file there is read all the same, beneath the per-user one that takes the changes; the
// first time, warnings says where they will be saved.
OpenedSettings open_app_settings();

}  // namespace settings_store
