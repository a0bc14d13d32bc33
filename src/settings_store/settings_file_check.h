#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace settings_store {

// Larger than any settings file the program writes by far; a bigger one is no settings
// file of ours and is not read.
inline constexpr qint64 MAX_SETTINGS_FILE_SIZE = 1 << 20;
// The longest "@Variant(…)" value read. Qt's INI reader decodes such a value recursively,
// and a value nested many thousand levels deep overflows the stack before any check of
// ours could run; each level takes at least nine bytes, so this bound keeps the nesting
// a few hundred levels deep. The program itself never writes such values.
inline constexpr qsizetype MAX_VARIANT_VALUE_LENGTH = 4096;

// A settings file as read from the disk, once it was checked.
struct SettingsFileText {
    bool exists = false;
    // What the file holds; empty when it does not exist or must not be read.
    QByteArray text;
    // Why the file must not be given to an INI reader, as a Japanese sentence naming the
    // file; nothing when it may be (also when there is no file).
    std::optional<QString> problem;
};

// Reads the settings file at path, refusing what must not be read: a path that is no
// regular file (a named pipe hangs the reader, a device never ends, and saving would put
// a file in the device's place), a file too large, a file that cannot be read, and a file
// holding a value nested too deeply for Qt's reader.
SettingsFileText read_settings_file(const QString& path);

// read_settings_file's problem alone.
std::optional<QString> settings_file_problem(const QString& path);

}  // namespace settings_store
