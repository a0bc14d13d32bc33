#pragma once

#include <QString>
#include <functional>

class QWidget;

// Answering the modal dialogs that production code opens with Qt's own static calls
// (QMessageBox::question, QInputDialog::getText, QFileDialog::getExistingDirectory, …).
// Arm an answer before the call that opens the dialog; it is given to the next modal
// widget that appears and then disarms. A dialog nobody answers stays open and the test
// hangs, so every arm has a deadline after which it closes whatever modal dialog is up
// (rejecting it) and records that it had to. The deadline does not run out while a
// progress dialog is up: slow work is no unanswered question.
namespace test_support {

class ModalAnswer {
  public:
    // act receives the dialog once it is the active modal widget.
    explicit ModalAnswer(std::function<void(QWidget*)> act, int timeout_ms = 5000);
    ~ModalAnswer();
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    bool answered() const;
    // The dialog's window title and its main text (QMessageBox text, QInputDialog label),
    // captured when it was answered.
    QString title() const;
    QString text() const;
    // Names of the buttons the dialog showed, in layout order, without '&'.
    QStringList buttons() const;

  private:
    struct State;
    State* state;
};

// Clicks the button whose text (without '&') equals button_text.
std::function<void(QWidget*)> click_button(const QString& button_text);
// Types value into the dialog's text field (QInputDialog or the first QLineEdit) and
// presses the button named accept_text, or accepts the dialog when that is empty.
std::function<void(QWidget*)> type_text(const QString& value, const QString& accept_text = {});
// Chooses path in a QFileDialog (a file or a folder) and accepts.
std::function<void(QWidget*)> choose_path(const QString& path);
// Answers as Esc does: a message box's escape button, else rejects the dialog.
std::function<void(QWidget*)> reject_dialog();

}  // namespace test_support
