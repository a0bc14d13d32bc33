#pragma once

#include <QString>

namespace renamer {

// The rename tab's page of the help window.
extern const QString HELP_HTML;

}  // namespace renamer
