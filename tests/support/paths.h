#pragma once

#include <QString>

namespace test_support {

// The checkout's root folder, for fixtures kept in the repository.
inline QString source_dir() {
    return QStringLiteral(KANAMIRU_SOURCE_DIR);
}

// The folder the executables are built into, with "resources" beside them.
inline QString program_dir() {
    return QStringLiteral(KANAMIRU_PROGRAM_DIR);
}

}  // namespace test_support
