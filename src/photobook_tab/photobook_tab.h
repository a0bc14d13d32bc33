#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "core/build_types.h"
#include "photobook_tab/build_worker.h"
#include "photobook_tab/folder_columns.h"
#include "photobook_tab/folder_table.h"
#include "photobook_tab/form_picker.h"
#include "photobook_tab/path_moves.h"
#include "photobook_tab/photo_list_model.h"
#include "photobook_tab/photo_store.h"
#include "photobook_tab/photobook_session.h"
#include "photobook_tab/row_state.h"
#include "photobook_tab/thumb_cache.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QProgressDialog;
class QPushButton;

namespace settings_store {
class Settings;
}

namespace photobook_tab {

class BuildWorker;
class FolderRowsModel;
class FolderTable;
class PhotoGrid;
class ThumbLoader;

// The four texts a sheet can carry, in the order of their columns.
inline constexpr std::array<std::pair<int, const char*>, 4> TEXT_LABELS{{
    {COL_MAJOR, "タイトル"},
    {COL_MINOR, "サブタイトル"},
    {COL_CAPTION, "ファイル名"},
    {COL_DATE, "日時"},
}};

// The view modes as the view combo box shows them, in their V-key order.
inline constexpr std::array<std::pair<const char*, const char*>, 3> VIEW_LABELS{{
    {"thumb", "サムネイル"},
    {"list", "一覧表示"},
    {"page", "ページ割り"},
}};

// The photobook tab: one row per photo folder of a parent folder, the photos of the
// current folder in paste order, and the build of the workbook. Its widgets are views of
// its session, each with an object name by which tests find it.
class PhotobookTab : public QWidget {
    Q_OBJECT

  public:
    explicit PhotobookTab(settings_store::Settings& settings, QWidget* parent = nullptr);
    ~PhotobookTab() override;

    // The parent folder; empty while none is open.
    QString root() const { return _session.root(); }
    // The work the views show; tests and the shell read and drive it directly.
    PhotobookSession& session() { return _session; }
    const PhotobookSession& session() const { return _session; }

    // keep: a reload that keeps the title, the output name, the photo order and the caches.
    // The folders are read on a worker thread; loadFinished() tells when they are shown.
    void load_root(const QString& root, bool keep = true);
    void choose_root();
    void clear_all();
    // After a commit in the rename tab: rows, photo order, exclusions and captions follow
    // the commit's moves and renames. The caller reloads the parent folder afterwards.
    void apply_moves(const PathMoves& moves);
    void on_settings_changed();
    void toggle_view_mode();
    QString view_mode() const { return _view_mode; }
    // Stops the loaders and the build, waits for them together at most STOP_WAIT_MS and
    // lets go of any that did not end by then.
    void stop_threads();
    static constexpr int STOP_WAIT_MS = 3000;

    nlohmann::ordered_json to_state() const;
    // False when the section cannot be applied; the tab then keeps what it held. Otherwise
    // the section is the tab's work at once and is checked against the disk on a worker
    // thread; loadFinished() tells when that is done.
    bool from_state(const nlohmann::ordered_json& section);

    void build();
    // "電子納品データを作成…": the delivery dialog over the rows and photos of the book.
    void open_delivery();
    // Ctrl+Enter of the window: presses the build button as the user would, when it is on.
    void trigger_build();
    // Where the keyboard goes when the user switches to this tab.
    void focus_folders();
    // Asks a running build to stop at its next page or picture (the dialog's キャンセル).
    void cancel_build();
    // The same for the window's close: nothing of the build is shown any more, and
    // buildingChanged(false) follows once the build has stopped.
    void stop_build_for_close();
    void show_folder(const QString& folder);
    // The photo menu's 先頭へ移動 / 末尾へ移動 and its caption editor, for a photo shown.
    void move_photo(const QString& path, bool to_front);
    void edit_caption(const QString& path);
    // Where a build would write; none when the user cancelled the save dialog.
    std::optional<QString> output_path();

    const PhotoStore& photos() const { return _session.photos(); }
    const std::vector<int>& kinds() const { return _kinds; }
    QString current_folder() const { return _current_folder; }
    bool loading() const { return _session.loading(); }
    bool building() const { return _worker != nullptr; }
    const ThumbCache& thumb_cache() const { return _thumbs; }
    // Loaders still running, plus one while loaded thumbnails wait to be put on the grid.
    int live_loaders() const { return int(_loaders.size()) + (_arrived.empty() ? 0 : 1); }

  Q_SIGNALS:
    // A load or project restore has been applied and is shown.
    void loadFinished();
    // A build started or ended. Its progress dialog does not block the window (which can
    // then still be closed): while the build runs the tab takes no input, and the window
    // keeps the rest of itself out of reach.
    void buildingChanged(bool building);

  private:
    void reload_kinds();
    std::optional<RowState> _row_state(int row) const;
    void _move_row(int delta);
    void _on_rows_dropped(const QList<int>& rows, int target);
    QList<int> _bulk_rows() const;
    void _apply_bulk_kind();
    void _apply_bulk_texts();
    QString _default_out_stem() const { return _session.default_out_stem(); }
    void _show_progress(const QString& text, int maximum = 0, int value = 0);
    void _set_progress_value(int value);
    void _hide_progress();

    int _current_kind() const;
    void _apply_page_layout();
    PhotoView _photo_view() const;
    // Labels anew after a settings change.
    void _renumber();
    void _set_all(bool used);
    void _exclude_selected();
    void _move_photo_row(int direction);
    void _resort(const QString& mode);
    void _set_caption(const QString& path, const std::optional<QString>& caption);
    bool _focus_grid();
    void _focus_table();

    void _update_status();

    // Loads the thumbnails of paths in place of any loader running.
    void _start_thumbs(const QStringList& paths);
    // Rows painted without a thumbnail that no loader is bringing: a photo that came into
    // the page view, or one whose thumbnail the bounded cache let go.
    void _on_thumbnails_wanted(const QStringList& paths);
    // The cache key of a photo's icon in the current view mode.
    QString _thumb_key(const QString& path) const;

    void _on_session_reset();
    // Makes row current; its folder is shown in the grid.
    void _make_current_row(int row);
    void _on_photos_changed(const QString& folder);
    void _on_loading_changed(bool loading);
    void _on_facts(const QStringList& paths);
    void _show_texts();
    std::optional<QString> _caption_of(const QString& path) const;
    void _build_layout();
    QWidget* _build_left();
    QWidget* _build_right();
    QWidget* _make_grid_tools();
    int _row_of_folder(const QString& folder) const;
    void _on_current_cell(const QModelIndex& current);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void _show_no_folders();

    void _update_grid_head();
    void _on_drop_failed(const QString& message);
    void _on_context_menu(const QPoint& pos);
    void _on_view_mode_changed();
    void _on_kind_changed();
    void _on_preview(const QString& path);

    void _on_built(const photobook_core::BuildResult& result, const PdfOutcome& pdf, int total);
    void _on_build_failed(const QString& text);
    void _on_build_cancelled();
    void _cleanup_worker();
    void _show_build_progress();
    void _set_building(bool building);

    void _on_thumb(const QString& path, const QImage& image, bool to_page);
    void _place_arrived_thumbs();
    void _place_thumb(const QString& path, QImage image, bool to_page);
    // big: the page view's size, else the thumbnail view's.
    void _start_loader(const QStringList& paths, bool big);
    void _drop_loader(ThumbLoader* loader);

    settings_store::Settings& settings_;
    QPushButton* root_btn_ = nullptr;
    QPushButton* reload_btn_ = nullptr;
    QLineEdit* major_edit_ = nullptr;
    QLabel* path_label_ = nullptr;
    QWidget* progress_row_ = nullptr;
    QLabel* progress_label_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    FolderTable* table_ = nullptr;
    FolderRowsModel* folder_rows_ = nullptr;
    QPushButton* row_up_btn_ = nullptr;
    QPushButton* row_down_btn_ = nullptr;
    QComboBox* bulk_kind_ = nullptr;
    QPushButton* bulk_kind_btn_ = nullptr;
    std::map<int, QCheckBox*> bulk_checks_;
    QPushButton* bulk_text_btn_ = nullptr;
    QLabel* grid_label_ = nullptr;
    PhotoGrid* grid_ = nullptr;
    QComboBox* view_combo_ = nullptr;
    QLabel* status_ = nullptr;
    QLineEdit* outname_edit_ = nullptr;
    QPushButton* outname_reset_btn_ = nullptr;
    QPushButton* build_btn_ = nullptr;
    QPushButton* delivery_btn_ = nullptr;
    PhotobookSession _session;
    // Both icon sizes, under one bound; keys from thumb_key().
    ThumbCache _thumbs;
    // The current folder's photos as the grid shows them.
    PhotoListModel* _photo_model = nullptr;
    std::vector<ThumbLoader*> _loaders;
    // Cache keys asked of the loaders and not delivered yet.
    QSet<QString> _requested;
    // Thumbnails loaded but not yet in the cache: each costs a conversion to a pixmap, so
    // they are placed a few per event-loop turn rather than all in one.
    struct ArrivedThumb {
        QString path;
        QImage image;
        bool to_page = false;
    };
    std::vector<ArrivedThumb> _arrived;
    bool _placing_scheduled = false;
    QPointer<BuildWorker> _worker;
    QPointer<QProgressDialog> _progress;
    QString _current_folder;
    std::vector<int> _kinds{2, 3};
    FormShapes _kind_shapes;
    std::optional<std::pair<QString, int>> _saved_photo;
    int _thumb_done = 0;
    int _thumb_total = 0;
    QString _view_mode;
    // The views are writing an edit to the session: its change signal needs no redraw.
    bool _writing = false;
    // The window is closing: results that still arrive are not shown.
    bool _closing = false;
    // The build was stopped for the window's close: its end is not reported.
    bool _quiet_stop = false;
    // The build's last progress text, and its count of photos or pages done.
    QString _build_text;
    QString _build_count;
    bool _counting_pages = false;
    // The tab's widgets turned off while a build runs.
    std::vector<QPointer<QWidget>> _paused;
};

}  // namespace photobook_tab
