#pragma once

#include <QListView>

#include "renamer/key_map.h"

namespace renamer {

// The rename list, a view over RenameListModel: a cursor (the current row, drawn as a
// frame) kept apart from the red marks, which live in MARK_ROLE; rows whose HIDDEN_ROLE is
// set are hidden. The widget only reports what the user did; the window decides what a
// mark, a range or a key means.
class FileListWidget : public QListView {
    Q_OBJECT

  public:
    explicit FileListWidget(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    int count() const;
    // -1 without a current row.
    int current_row() const;

    // One visible row up (-1) or down (+1), wrapping at the ends; hidden rows are passed
    // over, folder rows are stops. Marks are never touched.
    void move_cursor_wrap(int delta);
    // The next visible row below the cursor, without wrapping.
    void move_cursor_down_no_wrap();
    // Home, End, Page Up or Page Down (key), landing on visible rows only.
    void move_cursor_jump(int key);
    // Current row without any selection change; -1 for none.
    void set_cursor_row(int row);
    void scroll_to_row(int row);

  Q_SIGNALS:
    // Mouse.
    void cursorClicked(int row);
    void markToggledRow(int row);
    void markRangeRow(int row);
    void markDragRange(int start, int end);
    void markDragFinished();

    // A key of the tab's key map pressed in the list (key: the key itself, for the
    // cursor jumps).
    void keyAction(renamer::KeyAction action, int key);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    // The row a drag at pos extends to, or -1 (see the edge rules in the .cpp).
    int drag_row_at(const QPoint& pos) const;
    void hide_rows(int first, int last);

    // Drag state of a left-button press.
    int drag_from_ = -1;
    bool dragged_ = false;
};

}  // namespace renamer
