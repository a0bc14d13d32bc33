#pragma once

#include <QByteArray>
#include <QString>

// Photos with electronic blackboard data as the camera apps store it: XMP written by
// exiv2's XMP writer and put into a JPEG's APP1 segments.
namespace test_support {

// The blackboard fixtures, each a different app's or a damaged layout.
enum class BlackboardLayout {
    // Every field of the schema, version 3.0, with two measured items.
    full,
    // An app that spells Contructor so and stores schema version 4.0 under another prefix.
    misspelled,
    // Only a title and a spot; the classes empty, no flags.
    partial,
    // A packet cut off in the middle of the blackboard.
    broken,
    // A 30000-character title in an extended XMP packet (beyond one segment).
    huge,
    // XMP of another kind (a dc:title only), no blackboard.
    foreign,
};

// The title each layout's blackboard carries (empty where there is none to read).
QString blackboard_title(BlackboardLayout layout);

// jpeg with the layout's XMP put in after its leading APP segments, where apps put it.
QByteArray with_blackboard(const QByteArray& jpeg, BlackboardLayout layout);

}  // namespace test_support
