/*
 * Carries out the commit's file steps: a move, an EXIF date write, a file-time sync and the return
 * of a saved modification time. Each public function first calls base::check_photo_place on the
 * photo's path with root and the extension list from photo_exts, and acts only if that check
 * returns without throwing. All failures reach the caller as base::Error.
 */
#include "renamer/commit_targets.h"

#include <QDateTime>
#include <QFile>

#include "base/confined_path.h"
#include "base/error.h"
#include "base/path_text.h"
#include "base/write_replacing.h"
#include "renamer/exif_date_write.h"
#include "renamer/file_move.h"
#include "renamer/file_times.h"
#include "renamer/row_data.h"

namespace renamer {

namespace pt = base::path_text;

// Rebuilt from IMAGE_EXTS on every call, each extension taken as Latin-1 text.
QStringList photo_exts() {
    QStringList exts;
    for (const char* ext : IMAGE_EXTS) {
        exts.append(QString::fromLatin1(ext));
    }
    return exts;
}

void move_within(const QString& root, const QString& from, const QString& to, bool make_parent) {
    const QStringList exts = photo_exts();
    base::check_photo_place(root, from, exts);
    // The target's folder is made or checked before the target itself is checked, so the last
    // check comes just before move_file.
    if (make_parent) {
        base::make_folder_within(root, pt::parent(to));
    } else {
        base::check_folder_place(root, pt::parent(to));
    }
    base::check_photo_place(root, to, exts);
    move_file(from, to);
}

void write_date_within(const QString& root, const QString& path, const LocalDateTime& dt) {
    base::check_photo_place(root, path, photo_exts());
    // A work file a killed writer of this photo left is removed before the new one is made.
    base::remove_leftover_work_files(path);
    write_capture_datetime(path, dt);
}

void set_times_within(const QString& root, const QString& path, const LocalDateTime& dt) {
    base::check_photo_place(root, path, photo_exts());
    set_file_times(path, dt, true, true);
}

void set_mtime_within(const QString& root, const QString& path, qint64 msecs) {
    base::check_photo_place(root, path, photo_exts());
    // ExistingOnly makes a missing photo a failure instead of creating an empty file. The
    // milliseconds are read as UTC, and either failure throws with Qt's error text.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) ||
        !file.setFileTime(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC),
                          QFileDevice::FileModificationTime)) {
        throw base::Error(QStringLiteral("ファイルの日時を戻せません: ") + file.errorString());
    }
}

}  // namespace renamer
