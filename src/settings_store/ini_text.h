#pragma once

#include <QByteArray>
#include <QVariantMap>

// The text of an INI file exactly as QSettings' IniFormat reads and writes it (groups, key
// and value escaping, lists, "@ByteArray" and "@Variant" values, UTF-8), so that files of
// the predecessor and of Qt itself load unchanged. QSettings only ever works on a private
// copy in a temporary folder of its own, removed at once: its lock and temporary files
// never appear beside the settings file, and the settings file itself is written only by
// the program's one safe writer.
namespace settings_store {

// Every key (a key in a group as "group/key") with its value, as QSettings reads them from
// a file holding text. Throws base::Error when the private copy cannot be made.
QVariantMap parse_ini(const QByteArray& text);

// The text QSettings writes for values; empty for no values. Throws base::Error when the
// private copy cannot be made or written.
QByteArray format_ini(const QVariantMap& values);

}  // namespace settings_store
