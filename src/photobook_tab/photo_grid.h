#pragma once

#include <QListView>
#include <QString>
#include <optional>
#include <vector>

#include "photobook_tab/page_layout.h"

namespace photobook_tab {

inline constexpr int COL_GAP = 24;    // gap after each list-view column
inline constexpr int CHECK_PAD = 34;  // room for the check box before the list-view name
inline constexpr const char* DATE_SAMPLE = "2026/00/00 00:00:00";
inline constexpr const char* SIZE_SAMPLE = "9999.9 MB";

inline constexpr const char* SELECT_BG = "#2e7d32";
inline constexpr const char* SELECT_BORDER = "#66bb6a";
inline constexpr const char* DROP_LINE = "#ef6c00";
inline constexpr const char* PAGE_LINE = "#1565c0";

inline constexpr const char* VIEW_THUMB = "thumb";
inline constexpr const char* VIEW_LIST = "list";
inline constexpr const char* VIEW_PAGE = "page";

class PhotoListModel;

// The photos of one folder: thumbnails, a list of names with time and size, or the pages
// as the form will print them. A view over a PhotoListModel: drags, keys and ticks go to
// the model, which stores them in the session; it knows nothing of folders.
class PhotoGrid : public QListView {
    Q_OBJECT

  public:
    explicit PhotoGrid(QWidget* parent = nullptr);

    void set_photos(PhotoListModel* photos);
    PhotoListModel* photos() const { return _photos; }
    // Shows no photos.
    void clear();
    // Rows shown.
    int count() const;
    // The current row, or -1.
    int current_row() const;
    void set_current_row(int row);
    QRect row_rect(int row) const;
    // The selected rows, ascending.
    std::vector<int> selected_rows() const;
    // Selects exactly rows; current becomes the current row without changing the
    // selection (-1: none).
    void select_rows(const std::vector<int>& rows, int current);

    // "thumb", "list" or "page"; any other key means "thumb".
    void set_view_mode(const QString& mode);
    QString view_mode() const { return _mode; }
    // Photos per printed page and per visual row, for page view.
    void set_page_layout(int per_page, int cols);
    int per_page() const { return _per_page; }
    int page_cols() const { return _page_cols; }

    QSize page_icon_size() const;
    bool page_mode() const { return _mode == VIEW_PAGE; }
    int page_band() const;
    QSize item_size_hint() const;

    int name_column_width() const { return _name_width; }
    // Measures the list-view name column over all item texts; call after a fill or reorder.
    void update_name_column();

    // Moves the selected photos (else the current one) by delta as one block; with clamp a
    // move past either end stops at that end, without it such a move does nothing.
    void move_selected(int delta, bool clamp = false);
    // Items per visual row as laid out now; 1 in list view.
    int row_step() const;
    // Whether the current item starts a visual row (← then leaves the grid).
    bool at_left_edge() const;
    void clear_cursor();

    // Where dragged photos would go for a pointer at pos (viewport coordinates).
    int drop_row_at(const QPoint& pos) const;
    // The 1-based number the selected photos would get when inserted before position.
    int drop_number(int position) const;
    // The position marked during a drag, or none.
    std::optional<int> drop_row() const { return _drop_row; }
    int drop_no() const { return _drop_no; }

  Q_SIGNALS:
    void orderChanged();
    void dropFailed(const QString& message);
    void leaveLeft();
    // Enter on the current photo.
    void previewRequested(const QString& path);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supported_actions) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Only the grid's own photos may be dropped on it.
    virtual bool _is_own_drag(const QDropEvent* event) const;

  private:
    void _apply_drag_settings();
    void _apply_page_cells();
    void _set_drop_row(std::optional<int> row);
    void _clear_drop_marker();
    void _move_rows_to(const std::vector<int>& rows, int index);
    void _select_block(int first, int count);
    void _toggle_checks();
    // The selected rows, else the current one.
    std::vector<int> _acted_rows() const;
    void _on_rows_relabelled(const QList<int>& roles);
    void _paint_page_marks(QPainter& painter);
    void _paint_drop_marker(QPainter& painter);

    PhotoListModel* _photos = nullptr;
    QString _mode = VIEW_THUMB;
    int _per_page = 3;
    int _page_cols = 3;
    std::optional<int> _drop_row;
    int _drop_no = 0;
    int _name_width = 0;
};

}  // namespace photobook_tab
