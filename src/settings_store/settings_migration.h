#pragma once

#include <QStringList>

class QSettings;

namespace settings_store {

// Copies every usable key of `src` that `dst` does not hold yet; returns how many.
int copy_settings(const QSettings& src, QSettings& dst);

// First-run takeover of the predecessor's INI files and native settings into `q`, in
// that order of priority. Writes `q` at once when anything was copied; returns the count.
// A predecessor file that must not be read (see settings_file_problem) is skipped, and why
// is added to warnings when given.
int migrate_old(QSettings& q, QStringList* warnings = nullptr);

}  // namespace settings_store
