#include "renamer/file_list_widget.h"
namespace renamer {
FileListWidget::FileListWidget(QWidget* parent) : QListWidget(parent) {}
void FileListWidget::move_cursor_wrap(int) {}
void FileListWidget::move_cursor_down_no_wrap() {}
void FileListWidget::set_cursor_row(int) {}
int FileListWidget::_drag_row_at(const QPoint&) const {
    return -1;
}
void FileListWidget::keyPressEvent(QKeyEvent* e) {
    QListWidget::keyPressEvent(e);
}
void FileListWidget::mousePressEvent(QMouseEvent* e) {
    QListWidget::mousePressEvent(e);
}
void FileListWidget::mouseMoveEvent(QMouseEvent* e) {
    QListWidget::mouseMoveEvent(e);
}
void FileListWidget::mouseReleaseEvent(QMouseEvent* e) {
    QListWidget::mouseReleaseEvent(e);
}
void FileListWidget::focusInEvent(QFocusEvent* e) {
    QListWidget::focusInEvent(e);
}
}  // namespace renamer
