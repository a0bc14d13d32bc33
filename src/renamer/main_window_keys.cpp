// How keys and double clicks reach the operations of the rename window.

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "renamer/file_list_widget.h"
#include "renamer/main_window.h"
#include "renamer/rename_row.h"

namespace renamer {

// The list turns keys into KeyAction values itself. The filter on rename_edit_ lets eventFilter
// catch action keys typed in the name field.
void MainWindow::connect_keys() {
    connect(list_, &FileListWidget::keyAction, this, &MainWindow::perform_key);
    connect(list_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { on_double_clicked(index.row()); });
    rename_edit_->installEventFilter(this);
}

// The single dispatch point for keys from the list, the name field and the window, and so the
// place to add a new action. key is used only by CursorJump.
void MainWindow::perform_key(KeyAction action, int key) {
    switch (action) {
        case KeyAction::None:
            return;
        case KeyAction::CursorUp:
            list_->move_cursor_wrap(-1);
            return;
        case KeyAction::CursorDown:
            list_->move_cursor_wrap(1);
            return;
        case KeyAction::CursorJump:
            list_->move_cursor_jump(key);
            return;
        // No wrap here, so holding the key marks down to the last row and stops there instead of
        // starting over at the top.
        case KeyAction::MarkAndDown:
            toggle_mark_current();
            list_->move_cursor_down_no_wrap();
            return;
        case KeyAction::ToggleMark:
            toggle_mark_current();
            return;
        case KeyAction::MarkRange:
            mark_range_to_current();
            return;
        case KeyAction::MarkAll:
            mark_all();
            return;
        case KeyAction::ClearMarks:
            clear_all_marks();
            return;
        case KeyAction::Enter:
            enter_action();
            return;
        case KeyAction::GoUp:
            go_up();
            return;
        case KeyAction::Rename:
            rename_action();
            return;
        case KeyAction::Delete:
            delete_selected();
            return;
        case KeyAction::Move:
            move_selected();
            return;
        case KeyAction::NewFolder:
            create_folder();
            return;
        case KeyAction::NewFolderAndMove:
            create_folder_and_move();
            return;
        case KeyAction::OpenFolder:
            open_folder();
            return;
        case KeyAction::OpenProject:
            ask_open_project();
            return;
        // Applies the name first and then moves one row in either direction, with wrap-around.
        case KeyAction::ApplyNameAndUp:
        case KeyAction::ApplyNameAndDown:
            apply_current_name();
            list_->move_cursor_wrap(action == KeyAction::ApplyNameAndUp ? -1 : 1);
            return;
        // For file rows, typed text is thrown away by restoring the row's current stem before
        // focus goes back to the list.
        case KeyAction::CancelName:
            if (const RenameRow* row = row_at(current_row()); row && row->is_file()) {
                rename_edit_->setText(row->stem);
            }
            return_to_list();
            return;
    }
}

// An up row goes up, a folder row is entered, and any other row goes to rename_action.
// rename_action may open the batch chooser when two or more rows are marked.
void MainWindow::enter_action() {
    const RenameRow* row = row_at(current_row());
    if (row == nullptr) {
        return;
    }
    if (row->is_up()) {
        go_up();
    } else if (row->is_dir()) {
        enter_folder(row->path);
    } else {
        rename_action();
    }
}

// Unlike Enter, this ignores marks and goes straight to the clicked row's name field. Photos
// marked deleted are skipped.
void MainWindow::on_double_clicked(int index) {
    const RenameRow* row = row_at(index);
    if (row == nullptr) {
        return;
    }
    if (row->is_up()) {
        go_up();
    } else if (row->is_dir()) {
        enter_folder(row->path);
    } else if (!row->deleted) {
        focus_rename_field(index);
    }
}

// Only keys that name_field_key_action maps to an action are consumed. All other keys reach the
// line edit as typing.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == rename_edit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const KeyAction action = name_field_key_action(key->key(), key->modifiers());
        if (action != KeyAction::None) {
            perform_key(action, key->key());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Text fields and choices keep their own keys.
    QWidget* focus = QApplication::focusWidget();
    // Checked before any mapping, so letters typed into fields and combo boxes are never taken as
    // shortcuts.
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
        qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QComboBox*>(focus)) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // window_key_action is told whether the list is empty. to_list moves focus to the list before
    // the action runs.
    const WindowKey mapped =
        window_key_action(event->key(), event->modifiers(), list_->count() == 0);
    if (mapped.action == KeyAction::None) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    if (mapped.to_list) {
        list_->setFocus();
    }
    perform_key(mapped.action, event->key());
}

}  // namespace renamer
