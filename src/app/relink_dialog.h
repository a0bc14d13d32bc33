#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

class QWidget;

namespace app {

// Asks for every missing top folder of a project's data in turn, in boxes over parent;
// the data with all of them relinked, or nothing when the user gave up. project_path is
// the project file's: the folder dialogs start beside it.
std::optional<nlohmann::ordered_json> relink_missing_folders(QWidget* parent,
                                                             nlohmann::ordered_json data,
                                                             const QString& project_path);

}  // namespace app
