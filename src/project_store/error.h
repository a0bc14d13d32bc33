#pragma once

#include <QString>
#include <stdexcept>

namespace project_store {

// A project file that could not be written. The message is the system's own description
// of the failure, carried as UTF-8 in what(); the caller shows it to the user.
class Error : public std::runtime_error {
  public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

}  // namespace project_store
