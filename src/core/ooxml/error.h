#pragma once

#include <QString>
#include <stdexcept>

namespace ooxml {

// A package that cannot be read or written. The message is the user's Japanese text,
// carried as UTF-8 in what().
class Error : public std::runtime_error {
  public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

}  // namespace ooxml
