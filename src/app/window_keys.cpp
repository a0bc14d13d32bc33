/*
 * Window-wide keyboard shortcuts. eventFilter catches key presses aimed at widgets of the main
 * window and turns Tab, P, V and Ctrl+Enter into switching tabs, opening a project, toggling the
 * photobook view and starting a build. typing_in_field keeps the letter shortcuts P and V from
 * taking keys that a text, combo or spin field would use.
 */
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "app/main_window.h"
#include "photobook_tab/photobook_tab.h"

namespace app {

bool MainWindow::typing_in_field() const {
    QWidget* focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
           qobject_cast<QComboBox*>(focus) || qobject_cast<QAbstractSpinBox*>(focus);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return QMainWindow::eventFilter(watched, event);
    }
    // Dialogs and pop-ups are windows of their own: their keys, Tab above all, stay theirs.
    if (static_cast<QWidget*>(watched)->window() != this) {
        return QMainWindow::eventFilter(watched, event);
    }
    // While a build runs, the window takes no commands (its close excepted).
    if (book_tab_->building()) {
        // Returning true swallows every key press aimed at the main window's widgets, Tab and all
        // shortcuts included, until the build ends.
        return true;
    }
    const auto* key_event = static_cast<QKeyEvent*>(event);
    const int key = key_event->key();
    const Qt::KeyboardModifiers mods = key_event->modifiers();
    // Enter on the numeric keypad carries KeypadModifier, so it is masked out here and keypad
    // Ctrl+Enter counts like Ctrl+Return; P and V compare the full mods, so they must come with no
    // modifier at all.
    const Qt::KeyboardModifiers mods_no_keypad = mods & ~Qt::KeypadModifier;
    const bool on_book_tab = tabs_->currentWidget() == book_tab_;

    // Plain Tab and Shift+Tab (Backtab) switch tabs and are consumed, so Tab never moves focus
    // between the main window's widgets.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
        (mods_no_keypad == Qt::NoModifier || mods_no_keypad == Qt::ShiftModifier)) {
        switch_tab();
        return true;
    }
    if (key == Qt::Key_P && mods == Qt::NoModifier && !typing_in_field()) {
        open_project();
        return true;
    }
    if (key == Qt::Key_V && mods == Qt::NoModifier && on_book_tab && !typing_in_field()) {
        book_tab_->toggle_view_mode();
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods_no_keypad == Qt::ControlModifier &&
        on_book_tab) {
        book_tab_->trigger_build();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace app
