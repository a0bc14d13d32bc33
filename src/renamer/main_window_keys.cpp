// How keys and double clicks reach the operations of the rename window.

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "renamer/file_list_widget.h"
#include "renamer/main_window.h"
#include "renamer/row_data.h"

namespace renamer {

void MainWindow::_connect_keys() {
    connect(list, &FileListWidget::deleteKeyPressed, this, &MainWindow::delete_selected);
    connect(list, &FileListWidget::renameKeyPressed, this, &MainWindow::rename_action);
    connect(list, &FileListWidget::openFolderKeyPressed, this, &MainWindow::open_folder);
    connect(list, &FileListWidget::openProjectKeyPressed, this, &MainWindow::_ask_open_project);
    connect(list, &FileListWidget::markToggled, this, &MainWindow::toggle_mark_current);
    connect(list, &FileListWidget::markRange, this, [this] { mark_range_to_current(); });
    connect(list, &FileListWidget::markAll, this, &MainWindow::mark_all);
    connect(list, &FileListWidget::clearMarks, this, &MainWindow::clear_all_marks);
    connect(list, &FileListWidget::enterPressed, this, &MainWindow::enter_action);
    connect(list, &FileListWidget::goUpPressed, this, &MainWindow::go_up);
    connect(list, &FileListWidget::moveKeyPressed, this, &MainWindow::move_selected);
    connect(list, &FileListWidget::makeDirKeyPressed, this, &MainWindow::create_folder);
    connect(list, &FileListWidget::makeDirMoveKeyPressed, this,
            &MainWindow::create_folder_and_move);
    connect(list, &QListWidget::itemDoubleClicked, this, &MainWindow::_on_double_clicked);
}

void MainWindow::enter_action() {
    QListWidgetItem* item = list->currentItem();
    if (item == nullptr) {
        return;
    }
    if (is_up_row(item)) {
        go_up();
    } else if (is_dir_row(item)) {
        enter_folder(row_path(item));
    } else {
        rename_action();
    }
}

void MainWindow::_on_double_clicked(QListWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    if (is_up_row(item)) {
        go_up();
    } else if (is_dir_row(item)) {
        enter_folder(row_path(item));
    } else if (!is_deleted(item)) {
        _focus_rename_field(item);
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Text fields and choices keep their own keys.
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
        qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QComboBox*>(focus)) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (mods == Qt::NoModifier) {
        switch (key) {
            case Qt::Key_F:
                open_folder();
                return;
            case Qt::Key_P:
                _ask_open_project();
                return;
            case Qt::Key_K:
                create_folder();
                return;
            case Qt::Key_Left:
                go_up();
                return;
            default:
                break;
        }
    }
    if (mods == Qt::ControlModifier && key == Qt::Key_K) {
        list->setFocus();
        create_folder_and_move();
        return;
    }
    if (list->count() == 0) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    const auto to_list = [&] {
        list->setFocus();
        QKeyEvent copy(event->type(), key, event->modifiers(), event->text(), event->isAutoRepeat(),
                       static_cast<quint16>(event->count()));
        QApplication::sendEvent(list, &copy);
    };
    if (key == Qt::Key_Space) {
        if (mods == Qt::NoModifier || mods == Qt::ShiftModifier || mods == Qt::ControlModifier) {
            to_list();
        } else {
            QMainWindow::keyPressEvent(event);
        }
        return;
    }
    if (mods != Qt::NoModifier) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    switch (key) {
        case Qt::Key_D:
        case Qt::Key_R:
        case Qt::Key_M:
        case Qt::Key_A:
        case Qt::Key_Escape:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            to_list();
            return;
        default:
            QMainWindow::keyPressEvent(event);
    }
}

}  // namespace renamer
