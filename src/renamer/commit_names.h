#pragma once

#include <QSet>
#include <QString>

namespace renamer {

// Prefix of the names photos carry between the two passes of a commit's renames.
inline constexpr const char* TEMP_PREFIX = ".__tmp_";

// ".__tmp_" + a random version-4 UUID as 32 lower-case hex digits + ext.
QString temporary_name(const QString& ext);

// The form in which reserved paths are kept: lower-cased, and on Windows with "/" for
// either separator, since a path joined here and one listed by Qt name the same file with
// different separators there.
QString reserved_key(const QString& path);

// A free path in directory for stem + ext: the plain name, else the name with the
// duplicate suffix of style for n = start, start + 1, ... A candidate is free when
// nothing (file, folder, dangling link) exists there and its reserved_key is not in
// reserved. The caller reserves the result.
QString unique_target(const QString& directory, const QString& stem, const QString& ext,
                      const QSet<QString>& reserved, const QString& style, int start);

}  // namespace renamer
