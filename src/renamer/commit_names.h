#pragma once

#include <QSet>
#include <QString>
#include <functional>

namespace renamer {

// Prefix of the names photos carry between the two passes of a commit's renames.
inline constexpr const char* TEMP_PREFIX = ".__tmp_";

// The suffix of duplicate-number style `style` for n; unknown styles use "underscore".
QString dup_suffix(const QString& style, int n);

// ".__tmp_" + a random version-4 UUID as 32 lower-case hex digits + ext.
QString temporary_name(const QString& ext);

// A free path in directory for stem + ext: the plain name, else the name with the
// duplicate suffix of style for n = start, start + 1, ... A candidate is free when
// taken(candidate) is false. The caller reserves the result.
QString unique_target(const QString& directory, const QString& stem, const QString& ext,
                      const std::function<bool(const QString&)>& taken, const QString& style,
                      int start);

// Taken: something (file, folder, dangling link) exists there, or its same_path_key is
// in reserved.
QString unique_target(const QString& directory, const QString& stem, const QString& ext,
                      const QSet<QString>& reserved, const QString& style, int start);

// Something (file, folder, dangling link) exists at path.
bool exists_on_disk(const QString& path);

}  // namespace renamer
