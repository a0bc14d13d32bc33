#pragma once

#include <QString>

namespace photobook_tab {

// The help window's page on the electronic delivery folder.
extern const QString DELIVERY_HELP_HTML;

}  // namespace photobook_tab
