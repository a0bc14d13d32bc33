#include "renamer/commit_names.h"

#include <QFileInfo>
#include <QUuid>

#include "base/path_text.h"
#include "settings_store/rename_keys.h"

namespace renamer {

QString dup_suffix(const QString& style, int n) {
    for (const settings_store::DupStyle& s : settings_store::DUP_STYLES) {
        if (style == QLatin1String(s.key)) {
            return QString::fromUtf8(s.suffix).replace(QStringLiteral("{n}"), QString::number(n));
        }
    }
    return QStringLiteral("_") + QString::number(n);
}

bool exists_on_disk(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString temporary_name(const QString& ext) {
    return QString::fromLatin1(TEMP_PREFIX) +
           QString::fromLatin1(QUuid::createUuid().toByteArray(QUuid::Id128)) + ext;
}

QString unique_target(const QString& directory, const QString& stem, const QString& ext,
                      const std::function<bool(const QString&)>& taken, const QString& style,
                      int start) {
    using base::path_text::join;
    const QString plain = join(directory, stem + ext);
    if (!taken(plain)) {
        return plain;
    }
    for (qint64 n = start;; ++n) {
        const QString candidate =
            join(directory, stem + dup_suffix(style, static_cast<int>(n)) + ext);
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

QString unique_target(const QString& directory, const QString& stem, const QString& ext,
                      const QSet<QString>& reserved, const QString& style, int start) {
    return unique_target(
        directory, stem, ext,
        [&](const QString& candidate) {
            return exists_on_disk(candidate) ||
                   reserved.contains(base::path_text::same_path_key(candidate));
        },
        style, start);
}

}  // namespace renamer
