/*
 * Collects a photo's capture date, byte size and blackboard data from one header read. When
 * deferred packets are given, read_photo_header stores the blackboard part there, and
 * add_blackboard later parses it into the same facts.
 */
#include "photobook_tab/photo_facts.h"

#include <QFileInfo>
#include <exception>

#include "base/file_kind.h"
#include "core/capture_time.h"

namespace photobook_tab {

PhotoFacts read_photo_facts(const QString& path, photobook_core::BlackboardPackets* deferred) {
    PhotoFacts facts;
    // A missing or non-regular file gives default facts: no date, size −1 and no blackboard.
    if (!base::is_regular_file(path)) {
        return facts;
    }
    // One read of the header gives the date and the blackboard.
    photobook_core::PhotoHeader header = deferred
                                             ? photobook_core::read_photo_header(path, *deferred)
                                             : photobook_core::read_photo_header(path);
    facts.blackboard = std::move(header.blackboard);
    facts.blackboard_warnings = std::move(header.blackboard_warnings);
    // A failure to find the capture date leaves it empty instead of escaping the call.
    try {
        facts.taken = photobook_core::capture_datetime(path, header);
    } catch (const std::exception&) {
        facts.taken.reset();
    }
    facts.size = QFileInfo(path).size();
    return facts;
}

// Replaces any earlier blackboard and warnings in facts with what the packets yield.
void add_blackboard(PhotoFacts& facts, const QString& path,
                    const photobook_core::BlackboardPackets& packets) {
    photobook_core::BlackboardRead read = photobook_core::read_blackboard(path, packets);
    facts.blackboard = std::move(read.data);
    facts.blackboard_warnings = std::move(read.warnings);
}

}  // namespace photobook_tab
