#pragma once

#include <QString>

namespace app {

// The help window's page of open-source notices; the full texts lie in LICENSES.
extern const QString LICENSE_HTML;

}  // namespace app
