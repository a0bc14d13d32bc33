#pragma once

#include <QString>
#include <stdexcept>

namespace photobook_core {

// A failure of the engine. The message is the Japanese text the user sees, carried as
// UTF-8 in what(); the user interface shows it in a message box.
class Error : public std::runtime_error {
  public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

}  // namespace photobook_core

// The package layer fails with the same type, so a failure reaches the user unchanged
// from whichever layer it comes.
namespace ooxml {
using photobook_core::Error;
}  // namespace ooxml
