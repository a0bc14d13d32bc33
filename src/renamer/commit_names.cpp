/*
 * Chooses rename targets that clash with nothing on disk and with no name already promised to
 * another photo in the same commit, and makes the temporary names photos carry between the two
 * rename passes.
 */
#include "renamer/commit_names.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include "base/path_text.h"
#include "renamer/main_window.h"

namespace renamer {

namespace {

bool is_free(const QString& candidate, const QSet<QString>& reserved) {
    const QFileInfo info(candidate);
    // exists() is false for a dangling link, so isSymLink() is checked as well: a broken link
    // still takes the name.
    return !info.exists() && !info.isSymLink() && !reserved.contains(reserved_key(candidate));
}

}  // namespace

QString reserved_key(const QString& path) {
    // Keys compare paths without regard to case or separator, so "A\b.JPG" and "a/B.jpg" are the
    // same reservation.
    return QDir::fromNativeSeparators(path).toLower();
}

QString temporary_name(const QString& ext) {
    return QString::fromLatin1(TEMP_PREFIX) +
           QString::fromLatin1(QUuid::createUuid().toByteArray(QUuid::Id128)) + ext;
}

// The plain name is tried first; the numbered loop has no upper bound and ends only when a free
// candidate turns up.
QString unique_target(const QString& directory, const QString& stem, const QString& ext,
                      const QSet<QString>& reserved, const QString& style, int start) {
    using base::path_text::join;
    const QString plain = join(directory, stem + ext);
    if (is_free(plain, reserved)) {
        return plain;
    }
    for (qint64 n = start;; ++n) {
        const QString candidate =
            join(directory, stem + dup_suffix(style, static_cast<int>(n)) + ext);
        if (is_free(candidate, reserved)) {
            return candidate;
        }
    }
}

}  // namespace renamer
