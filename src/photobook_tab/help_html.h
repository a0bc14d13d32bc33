#pragma once

#include <QString>

namespace photobook_tab {

// The photobook tab's page of the help window.
extern const QString HELP_HTML;

}  // namespace photobook_tab
