#pragma once

#include <QString>

namespace app {

// The help window's getting-started page, with the program's version filled in.
extern const QString ABOUT_HTML;

}  // namespace app
