#pragma once

#include <QStringList>
#include <QVariantMap>

class QSettings;

namespace settings_store {

// Copies every usable key of `src` that `dst` does not hold yet; returns how many.
int copy_settings(const QSettings& src, QVariantMap& dst);

// First-run takeover of the predecessor's INI files and native settings into `values`, in
// that order of priority; returns how many keys were taken. The sources are only read. A
// predecessor file that must not be read (see settings_file_problem) is skipped, and why
// is added to warnings when given.
int migrate_old(QVariantMap& values, QStringList* warnings = nullptr);

}  // namespace settings_store
