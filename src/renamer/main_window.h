#pragma once

#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "renamer/file_list_widget.h"
#include "renamer/local_datetime.h"
#include "renamer/pending_store.h"
#include "renamer/rename_session.h"

namespace settings_store {
class Settings;
}

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QSplitter;
class QToolBar;

namespace renamer {

// Moves a progress dialog's bar. QProgressDialog::setValue would pump the event loop for a
// modal dialog; the bar itself just repaints.
void set_progress_value(QProgressDialog* dialog, int value);

class ElidedLabel;
class PreviewLabel;
class RenameListModel;
struct RenameRow;

// The rename tab's window: one folder of a photo tree with pending renames, moves and
// deletions per photo that survive walking between folders. Nothing here touches a photo
// file until the commit. Hosted in the main window's first tab as a plain child widget,
// so its tool bar and status bar appear inside the tab; it also runs alone.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // settings: the program's one settings object; it outlives the window.
    explicit MainWindow(settings_store::Settings& settings, QWidget* parent = nullptr);

    // The tab's data and disk work; the widgets below only show it.
    RenameSession& session() { return session_; }
    // Folder shown and top folder; empty while none is open.
    const QString& directory() const { return session_.folder(); }
    const QString& root_dir() const { return session_.root(); }
    // Pending changes of every folder, waiting for the commit.
    int pending_count() const { return session_.pending_count(); }

    // --- widgets --------------------------------------------------------------------
    QToolBar* toolbar = nullptr;
    // Hidden unless a host that can open projects shows it.
    QAction* act_open_project = nullptr;
    QAction* act_open_folder = nullptr;
    QAction* act_new_folder = nullptr;
    QAction* act_folder_move = nullptr;
    QAction* act_move = nullptr;
    QAction* act_sequential = nullptr;
    QAction* act_replace = nullptr;
    QAction* act_datetime = nullptr;
    QAction* act_discard = nullptr;
    QComboBox* sort_combo = nullptr;
    QAction* act_copy_above = nullptr;
    QAction* act_commit = nullptr;
    QSplitter* splitter = nullptr;
    ElidedLabel* path_label = nullptr;
    FileListWidget* list = nullptr;
    ElidedLabel* info_label = nullptr;
    PreviewLabel* preview = nullptr;
    QLineEdit* rename_edit = nullptr;
    QLabel* ext_label = nullptr;
    QPushButton* apply_btn = nullptr;
    QPushButton* settings_btn = nullptr;
    QPushButton* commit_btn = nullptr;
    // "未書き込み N 件" at the right end of the status bar, where a long path cannot cut it off.
    QLabel* pending_label = nullptr;

    // --- list model and pending changes -----------------------------------------------
    void _build_ui();
    void _connect_session();
    void _on_listed(const QString& select, const QString& status);
    void _set_pending(int row, const QString& stem);
    // -1 without one.
    int _current_row() const;
    // The session's row, or null for a row that is not there.
    const RenameRow* _row_at(int row) const;
    // A photo row that is not hidden.
    bool _is_active_row(int row) const;
    int _pending_count() const;
    // Folders (pending keys) holding the photos of the pending entries.
    QSet<QString> _pending_dirs() const;
    int _file_count() const;
    // "{n} 件" and "({ndirs} フォルダ分)" when the pending photos lie in several folders.
    QString _pending_detail() const;
    // list_name: "name_history" or "dir_history".
    void _remember(const QString& list_name, const QString& value);
    void _select_nearest_visible(int row);
    bool _select_by_name(const QString& name);
    // Lists the folder shown again (off the user-interface thread).
    void load_files(const QString& select_name = {}, const QString& status = {});
    void _update_status(const QString& extra = {});
    void _update_pending_label();
    // The top folder's name, and below it "\" and the path below the top.
    QString _rel_path(const QString& path) const;
    // A folder relative to the top folder; the top folder's name for the top folder.
    QString _target_rel(const QString& folder) const;
    bool _same_folder(const QString& a, const QString& b) const;
    // Puts the cursor on row without touching the marks.
    void _set_cursor(int row);

    // --- cursor, marks and current photo ------------------------------------------------
    void toggle_mark_current();
    void toggle_mark_row(int row);
    void _on_cursor_clicked(int row);
    // row -1: the cursor row.
    void mark_range_to_current(int row = -1);
    void mark_drag_range(int start, int end);
    void end_mark_drag();
    void mark_all();
    void clear_all_marks();
    std::vector<int> _marked_rows() const;
    // The marked rows, else the cursor's photo, else (asked) every photo shown.
    std::vector<int> _target_rows();
    void _step(int delta);
    void _on_current_changed(int row);

    // --- folders -----------------------------------------------------------------------
    void open_folder();
    void _ask_open_project();
    void enter_folder(const QString& path);
    void go_up();
    void create_folder();
    void create_folder_and_move();
    void move_selected();
    void delete_selected();
    void _delete_folder(int row);
    bool _confirm_discard();
    std::vector<int> _target_move_rows() const;
    void _assign_move(const std::vector<int>& rows, const QString& folder);
    // Rows of photos by their on-disk paths, for row numbers a folder row insert shifts.
    QStringList _paths_of(const std::vector<int>& rows) const;
    std::vector<int> _rows_of_paths(const QStringList& paths) const;
    void _insert_dir_row(const QString& path, bool focus = true);
    void _sync_dir_rows();

    // --- naming ------------------------------------------------------------------------
    void apply_current_name();
    void rename_action();
    void _focus_rename_field(int row);
    void _batch_rename_chooser(int count);
    void copy_from_above();
    void set_sequential();
    void set_replace();
    void reset_pending();
    void open_settings();
    // stem_of(row, k): the name of the k-th of rows.
    int _apply_pending(const std::vector<int>& rows,
                       const std::function<QString(int, int)>& stem_of);
    void _focus_list();

    // --- commit ---------------------------------------------------------------------
    // Asks, then runs the commit on a worker behind a progress dialog; returns at once.
    void commit();
    void _on_commit_finished(const CommitReport& report);
    // The tree's journal of a commit cut short: asks whether to finish it or undo it and
    // does so. False when the journal could not be read.
    bool _recover_interrupted(const QString& root);
    // Runs work on a worker thread; the window waits, responsive, behind a progress dialog
    // that appears when the work takes long. cancel, when given, is set by 中止.
    void _run_with_progress(const QString& title, const std::function<void()>& work,
                            std::atomic<bool>* cancel);
    void _show_progress(int done, int total, const QString& path);
    void _set_busy(bool busy);

    // --- capture date-times and sorting --------------------------------------------------
    // The pending date-time, else the capture date-time.
    LocalDateTime _proposed_dt(int row);
    void set_capture_datetime();
    // Sorts by sort_combo; the session reads missing capture date-times first.
    void sort_files();
    void _on_dates_reading(int total);
    void _on_dates_read();

    // --- keys: the tab's key map (key_map.h) carried out in one place
    void _connect_keys();
    void _perform_key(KeyAction action, int key);
    void enter_action();
    void _on_double_clicked(int row);

    // --- state ------------------------------------------------------------------------
    nlohmann::ordered_json to_state();
    // False when the section is refused; the window then keeps what it held.
    bool from_state(const nlohmann::ordered_json& state);
    void clear_all();

  private:
    // The tab's own keys of the shared settings file are read and written there directly.
    settings_store::Settings& settings_;
    RenameSession session_;
    RenameListModel* model_;
    // Start row of range marking.
    int anchor_row_ = 0;
    // Marks of every row before the current drag began; empty outside a drag.
    std::optional<std::vector<bool>> drag_marks_;
    bool drag_value_ = true;
    bool busy_ = false;
    QProgressDialog* progress_ = nullptr;
    QProgressDialog* dates_progress_ = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  Q_SIGNALS:
    void committed(const QString& root);
    void rootChanged(const QString& root);
    void openProjectRequested();
    // Photos a commit put elsewhere, (old path, new path) in the order they moved; sent
    // also when the commit failed part way, before any message box.
    void photosMoved(const QList<QPair<QString, QString>>& moves);
};

}  // namespace renamer
