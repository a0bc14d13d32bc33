#pragma once

class QSettings;

namespace settings_store {

// Copies every usable key of `src` that `dst` does not hold yet; returns how many.
int _copy_settings(const QSettings& src, QSettings& dst);

// First-run takeover of the predecessor's INI files and native settings into `q`, in
// that order of priority. Writes `q` at once when anything was copied; returns the count.
int _migrate_old(QSettings& q);

}  // namespace settings_store
