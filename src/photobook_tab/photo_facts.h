#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace photobook_tab {

// What the list view shows of a photo and the date order sorts by, read off the GUI thread.
struct PhotoFacts {
    // The capture date-time (EXIF, else the file's time); none when the file is gone.
    std::optional<QDateTime> taken;
    // Bytes; -1 when the file is gone.
    qint64 size = -1;
};

// Reads one photo's facts; never throws.
PhotoFacts read_photo_facts(const QString& path);

}  // namespace photobook_tab
