#pragma once

#include <QString>
#include <QStringList>

namespace renamer {

// A photo from a blackboard camera app carries a check value over its bytes; writing a
// capture date into it breaks the check, and the inspection counts the photo as tampered
// with. These helpers find such photos among the ones a date write would touch.

// The photos of paths whose XMP names the electronic blackboard's schema, in the order
// given. Reads each photo's header (metadata only, the XMP not parsed): small reads the
// user waits for.
QStringList blackboard_photos(const QStringList& paths);

// The warning the date dialog shows for the photos (paths), naming up to a few of them.
QString blackboard_date_warning(const QStringList& paths);

// What the commit's question adds when it is about to write capture dates into such
// photos.
QString blackboard_commit_warning(const QStringList& paths);

}  // namespace renamer
