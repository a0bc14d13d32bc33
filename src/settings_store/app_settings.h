#pragma once

#include <QSettings>
#include <memory>

namespace settings_store {

// The one settings file, in INI form at settings_path(). Every reader and writer of
// settings opens it here so that all of them share one file. When the file does not
// exist yet, the predecessor's settings are taken over first.
std::unique_ptr<QSettings> app_settings();

}  // namespace settings_store
