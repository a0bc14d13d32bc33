#pragma once

#include <QString>
#include <QStringList>

#include "renamer/local_datetime.h"

// The file work of a commit and of its recovery, each confined to the tree: every place is
// checked on the resolved path just before the step acts on it (base::check_photo_place),
// so that neither a crafted journal nor a link planted in the tree leads a step outside
// it or onto anything but a photo.
namespace renamer {

QStringList photo_exts();

// Moves the photo from to the free place to, both inside root; make_parent makes the
// folders of to that are missing, inside root only. Throws base::Error.
void move_within(const QString& root, const QString& from, const QString& to, bool make_parent);

// The date write and the file-time sync on the photo at path inside root.
void write_date_within(const QString& root, const QString& path, const LocalDateTime& dt);
void set_times_within(const QString& root, const QString& path, const LocalDateTime& dt);
// Puts back a modification time kept in milliseconds since the epoch.
void set_mtime_within(const QString& root, const QString& path, qint64 msecs);

}  // namespace renamer
