/*
 * Reads and writes the settings file and keeps the in-memory copy in step with it.
 * read_settings_values returns the file's keys. write_settings_changes rereads the file, lays the
 * changes over it and replaces the file whole. SettingsFile holds three layers: beneath, then the
 * file's values, then keys set here since the last save. save hands the pending keys to
 * write_settings_changes, and mark_saved then rebuilds the view from what was actually written.
 */
#include "settings_store/settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <utility>

#include "base/error.h"
#include "base/write_replacing.h"
#include "settings_store/ini_text.h"
#include "settings_store/settings_file_check.h"

namespace settings_store {

namespace {

// A settings file kept elsewhere through a link is written where the link points, so that
// the link stays a link.
QString write_target(const QString& path) {
    const QFileInfo info(path);
    // canonicalFilePath is empty for a dangling link, so the link path itself is written in that
    // case.
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty()) {
            return target;
        }
    }
    return path;
}

}  // namespace

QVariantMap read_settings_values(const QString& path) {
    const SettingsFileText file = read_settings_file(path);
    if (file.problem) {
        throw base::Error(*file.problem);
    }
    if (!file.exists) {
        return {};
    }
    try {
        // Only when parse_ini throws does QSettings read the file, and read_settings_file has
        // already passed it by then.
        return parse_ini(file.text);
    } catch (const base::Error&) {
        // Without a temporary folder Qt reads the checked file in place; reading takes
        // neither a lock file nor a temporary file.
        QVariantMap values;
        const QSettings ini(path, QSettings::IniFormat);
        for (const QString& key : ini.allKeys()) {
            values.insert(key, ini.value(key));
        }
        return values;
    }
}

QVariantMap write_settings_changes(const QString& path, const QVariantMap& changes) {
    try {
        // Rereading just before writing keeps keys another running copy stored since this one read
        // the file; a key in changes overwrites the file's.
        QVariantMap merged = read_settings_values(path);
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            merged.insert(it.key(), it.value());
        }
        base::write_file_replacing(write_target(path), format_ini(merged));
        return merged;
    } catch (const base::Error& error) {
        throw base::Error(QStringLiteral("設定を保存できませんでした:\n%1").arg(error.message()));
    }
}

SettingsFile::SettingsFile(QString path, QVariantMap values, bool kept, QVariantMap beneath)
    : path_(std::move(path)), beneath_(std::move(beneath)), values_(beneath_), kept_(kept) {
    values_.insert(values);
}

void SettingsFile::set_value(const QString& key, const QVariant& value) {
    const auto held = values_.constFind(key);
    // The type is compared as well, so a value of another type is recorded as a change even where
    // == alone would call the two equal.
    if (held != values_.cend() && held->typeId() == value.typeId() && *held == value) {
        return;  // nothing changes, nothing to write
    }
    values_.insert(key, value);
    changed_.insert(key, value);
}

void SettingsFile::mark_saved(const QVariantMap& changes, const QVariantMap& file_values) {
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const auto held = changed_.constFind(it.key());
        // Only a key whose pending value still equals what was written is cleared; a key set again
        // meanwhile keeps its newer value pending.
        if (held != changed_.cend() && held->typeId() == it->typeId() && *held == *it) {
            changed_.erase(held);
        }
    }
    // Rebuilding from file_values shows keys another copy wrote, with the still-pending changes
    // laid on top.
    values_ = beneath_;
    values_.insert(file_values);
    for (auto it = changed_.begin(); it != changed_.end(); ++it) {
        values_.insert(it.key(), it.value());
    }
}

void SettingsFile::save() {
    if (!unsaved()) {
        return;
    }
    // If writing throws, mark_saved is skipped and changed_ stays whole for the next save.
    const QVariantMap changes = changed_;
    mark_saved(changes, write_settings_changes(path_, changes));
}

}  // namespace settings_store
