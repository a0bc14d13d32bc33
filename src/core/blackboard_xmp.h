#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>

#include "core/blackboard.h"

namespace photobook_core {

// What one photo's XMP gave of an electronic blackboard.
struct BlackboardRead {
    // None when the XMP holds no blackboard field or cannot be parsed.
    std::optional<BlackboardData> data;
    // Japanese sentences: a packet that could not be parsed, values cut to their limit.
    QStringList warnings;
};

// Longest text kept of one blackboard field; the apps write far less.
inline constexpr int BLACKBOARD_TEXT_LIMIT = 1000;
// Most entries kept of a list field (remarks, measurements, measured items).
inline constexpr int BLACKBOARD_LIST_LIMIT = 200;

// Whether an XMP packet speaks of the blackboard schema at all: a cheap look at the bytes,
// so that the parser runs only for photos that have a blackboard.
bool mentions_blackboard(const QByteArray& packet);

// Parses the blackboard fields of a main XMP packet and of its extension (empty when the
// photo has none) with exiv2. Any version of the schema is read. Never throws; safe on
// any thread.
BlackboardRead parse_blackboard_xmp(const QByteArray& packet, const QByteArray& extension = {});

}  // namespace photobook_core
