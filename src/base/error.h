#pragma once

#include <QString>
#include <stdexcept>

namespace base {

// The one failure type of the engine, the package layer and the stores. The message is the
// Japanese text the user sees, carried as UTF-8 in what(); the user interface shows it in a
// message box, unchanged from whichever layer it comes.
class Error : public std::runtime_error {
  public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

}  // namespace base
