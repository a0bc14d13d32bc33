#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The settings file as the program holds it: its values in memory, the changes not yet
// saved, and saving through base::write_file_replacing (a work file beside it, checked,
// flushed, renamed in one step; the old file untouched when anything fails).
namespace settings_store {

// The values of the settings file at path, read as QSettings' IniFormat reads them; empty
// when there is no file. Throws base::Error with the Japanese reason when the file must not
// be read (see read_settings_file).
QVariantMap read_settings_values(const QString& path);

// Writes changes into the settings file at path, keeping the keys another running copy of
// the program stored meanwhile (a key in changes wins), and returns the file's values as
// written. Touches nothing but the file, so it may run on any thread. Throws base::Error
// with the Japanese message when the file cannot be written; the file then stays as it was.
QVariantMap write_settings_changes(const QString& path, const QVariantMap& changes);

class SettingsFile {
  public:
    // A file at path holding values now. A file that is not kept is never written: its
    // changes last for this run only. beneath are the values of a settings file the
    // program may read but not write (the program folder's, when that folder is
    // read-only): they hold where the file at path has no value of its own.
    SettingsFile(QString path, QVariantMap values, bool kept, QVariantMap beneath = {});

    const QString& path() const { return path_; }
    bool kept() const { return kept_; }

    QVariant value(const QString& key) const { return values_.value(key); }
    bool contains(const QString& key) const { return values_.contains(key); }
    void set_value(const QString& key, const QVariant& value);

    // True while changes wait for save().
    bool unsaved() const { return kept_ && !changed_.isEmpty(); }
    // What a save now would write: the changes not yet saved; none for a file not kept.
    QVariantMap unsaved_changes() const { return kept_ ? changed_ : QVariantMap(); }
    // After changes were written by write_settings_changes, which found the file holding
    // file_values: the keys changed again since stay unsaved, the others are saved.
    void mark_saved(const QVariantMap& changes, const QVariantMap& file_values);

    // Writes the changes into the file. Keys another running copy of the program stored
    // meanwhile are kept (a key changed here wins). Throws base::Error with the Japanese
    // message when the file cannot be written; the file then stays as it was and the
    // changes wait for the next save.
    void save();

  private:
    QString path_;
    QVariantMap beneath_;
    QVariantMap values_;
    QVariantMap changed_;
    bool kept_;
};

}  // namespace settings_store
