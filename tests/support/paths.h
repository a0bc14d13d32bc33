#pragma once

#include <QDir>
#include <QString>
#include <optional>

namespace test_support {

// The checkout's root folder, for fixtures kept in the repository.
inline QString source_dir() {
    return QStringLiteral(KANAMIRU_SOURCE_DIR);
}

// A path as one text whichever separators it was given with (Windows takes both); no
// path reads "(none)".
inline QString same_form(const std::optional<QString>& path) {
    return path ? QDir::fromNativeSeparators(*path) : QStringLiteral("(none)");
}

// The folder the executables are built into, with "resources" beside them.
inline QString program_dir() {
    return QStringLiteral(KANAMIRU_PROGRAM_DIR);
}

}  // namespace test_support
