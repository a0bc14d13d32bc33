#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// How large a project the program opens. Opening costs memory and time in proportion to a
// project's bytes (some seven times the file in memory, a second for 15 MB); beyond these
// limits the tabs could not show the work in a way anyone could use, so such a file is
// refused with the reason instead of being opened for minutes.
namespace project_store {

// The file itself: 64 MB is some 200,000 folder rows or a million photos.
inline constexpr qint64 MAX_PROJECT_BYTES = 64LL * 1024 * 1024;
// Folder rows of the photobook section: each becomes a sheet of one workbook.
inline constexpr qsizetype MAX_FOLDER_ROWS = 50000;
// Pending changes of the rename section.
inline constexpr qsizetype MAX_PENDING = 200000;

// Why the project file at path is too large to open, in the user's words; empty when it is
// not (or cannot be examined: reading it then says what is wrong).
QString size_refusal(const QString& path);

// Why the project data holds more than the tabs can take; empty when it does not.
QString content_refusal(const nlohmann::ordered_json& data);

}  // namespace project_store
