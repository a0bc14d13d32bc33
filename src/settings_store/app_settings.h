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
};

// The one settings file, at settings_path(). When the file does not exist yet, the
// predecessor's settings are taken over first and written at once. A file that must not
// be read (see read_settings_file) is left alone: the settings start from the defaults and
// are not saved, and warnings says why.
OpenedSettings open_app_settings();

}  // namespace settings_store
