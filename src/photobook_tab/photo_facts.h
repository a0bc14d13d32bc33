#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/blackboard.h"
#include "core/photo_header.h"

namespace photobook_tab {

// What the list view shows of a photo, the date order sorts by and the thumbnail's mark and
// caption come from, read off the GUI thread.
struct PhotoFacts {
    // The capture date-time (EXIF, else the file's time); none when the file is gone.
    std::optional<QDateTime> taken;
    // Bytes; -1 when the file is gone.
    qint64 size = -1;
    // The photo's electronic blackboard, from the same read of its header.
    std::optional<photobook_core::BlackboardData> blackboard;
    // Why its blackboard data was left out or cut.
    QStringList blackboard_warnings;
};

// Reads one photo's facts; never throws. With deferred, its blackboard is left for later
// (add_blackboard), as read_photo_header explains.
PhotoFacts read_photo_facts(const QString& path,
                            photobook_core::BlackboardPackets* deferred = nullptr);
// Parses what a deferred read left into facts.
void add_blackboard(PhotoFacts& facts, const QString& path,
                    const photobook_core::BlackboardPackets& packets);

}  // namespace photobook_tab
