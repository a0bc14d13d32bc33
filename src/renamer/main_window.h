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

    // The tab's data and disk work; the widgets only show it.
    RenameSession& session() { return session_; }
    // Folder shown and top folder; empty while none is open.
    const QString& directory() const { return session_.folder(); }
    const QString& root_dir() const { return session_.root(); }
    // Pending changes of every folder, waiting for the commit.
    int pending_count() const { return session_.pending_count(); }

    // The tab's project section, and clearing for a new project.
    nlohmann::ordered_json to_state();
    // False when the section is refused; the window then keeps what it held.
    bool from_state(const nlohmann::ordered_json& state);
    void clear_all();

    // Shows "プロジェクトを開く(P)", for a host that can open projects.
    void offer_open_project();
    // The list takes the keyboard focus, as when the tab is shown.
    void focus_list(Qt::FocusReason reason = Qt::OtherFocusReason);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // --- widgets; each has its member's name as object name --------------------------
    QToolBar* toolbar_ = nullptr;
    // Hidden unless a host that can open projects shows it.
    QAction* act_open_project_ = nullptr;
    QAction* act_open_folder_ = nullptr;
    QAction* act_new_folder_ = nullptr;
    QAction* act_folder_move_ = nullptr;
    QAction* act_move_ = nullptr;
    QAction* act_sequential_ = nullptr;
    QAction* act_replace_ = nullptr;
    QAction* act_datetime_ = nullptr;
    QAction* act_discard_ = nullptr;
    QComboBox* sort_combo_ = nullptr;
    QAction* act_copy_above_ = nullptr;
    QAction* act_commit_ = nullptr;
    QSplitter* splitter_ = nullptr;
    ElidedLabel* path_label_ = nullptr;
    FileListWidget* list_ = nullptr;
    ElidedLabel* info_label_ = nullptr;
    PreviewLabel* preview_ = nullptr;
    QLineEdit* rename_edit_ = nullptr;
    QLabel* ext_label_ = nullptr;
    QPushButton* apply_btn_ = nullptr;
    QPushButton* settings_btn_ = nullptr;
    QPushButton* commit_btn_ = nullptr;
    // "未書き込み N 件" at the right end of the status bar, where a long path cannot cut it off.
    QLabel* pending_label_ = nullptr;

    // --- rows and pending changes ----------------------------------------------------
    void build_ui();
    void connect_session();
    void on_listed(const QString& select, const QString& status);
    void set_pending(int row, const QString& stem);
    // -1 without one.
    int current_row() const;
    // The session's row, or null for a row that is not there.
    const RenameRow* row_at(int row) const;
    // A photo row that is not hidden.
    bool is_active_row(int row) const;
    // Folders (pending keys) holding the photos of the pending entries.
    QSet<QString> pending_dirs() const;
    int file_count() const;
    // "{n} 件" and "({ndirs} フォルダ分)" when the pending photos lie in several folders.
    QString pending_detail() const;
    // list_name: "name_history" or "dir_history".
    void remember(const QString& list_name, const QString& value);
    void select_nearest_visible(int row);
    bool select_by_name(const QString& name);
    // Lists the folder shown again (off the user-interface thread).
    void load_files(const QString& select_name = {}, const QString& status = {});
    void update_status(const QString& extra = {});
    void update_pending_label();
    // The top folder's name, and below it "\" and the path below the top.
    QString rel_path(const QString& path) const;
    // A folder relative to the top folder; the top folder's name for the top folder.
    QString target_rel(const QString& folder) const;
    bool same_folder(const QString& a, const QString& b) const;
    // Puts the cursor on row without touching the marks.
    void set_cursor(int row);

    // --- cursor, marks and current photo ------------------------------------------------
    void toggle_mark_current();
    void toggle_mark_row(int row);
    void on_cursor_clicked(int row);
    // row -1: the cursor row.
    void mark_range_to_current(int row = -1);
    void mark_drag_range(int start, int end);
    void end_mark_drag();
    void mark_all();
    void clear_all_marks();
    std::vector<int> marked_rows() const;
    // The marked rows, else the cursor's photo, else (asked) every photo shown.
    std::vector<int> target_rows();
    void step(int delta);
    void on_current_changed(int row);

    // --- folders -----------------------------------------------------------------------
    void open_folder();
    void ask_open_project();
    void enter_folder(const QString& path);
    void go_up();
    void create_folder();
    void create_folder_and_move();
    void move_selected();
    void delete_selected();
    void delete_folder(int row);
    bool confirm_discard();
    std::vector<int> target_move_rows() const;
    void assign_move(const std::vector<int>& rows, const QString& folder);
    // Rows of photos by their on-disk paths, for row numbers a folder row insert shifts.
    QStringList paths_of(const std::vector<int>& rows) const;
    std::vector<int> rows_of_paths(const QStringList& paths) const;
    void insert_dir_row(const QString& path, bool focus = true);
    void sync_dir_rows();

    // --- naming ------------------------------------------------------------------------
    void apply_current_name();
    void rename_action();
    void focus_rename_field(int row);
    void batch_rename_chooser(int count);
    void copy_from_above();
    void set_sequential();
    void set_replace();
    void reset_pending();
    void open_settings();
    // stem_of(row, k): the name of the k-th of rows.
    int apply_pending(const std::vector<int>& rows,
                      const std::function<QString(int, int)>& stem_of);
    void return_to_list();

    // --- commit ---------------------------------------------------------------------
    // Asks, then runs the commit on a worker behind a progress dialog; returns at once.
    void commit();
    void on_commit_finished(const CommitReport& report);
    // The commit's result box when photos with planned changes were not found: it names
    // them and lets the user keep those changes pending (the default) or drop them.
    void ask_about_vanished(const QString& title, QString text,
                            const std::vector<QString>& vanished, bool hard);
    // Journals of commits cut short in the tree around folder (the folder, those above it,
    // those directly inside it): each is offered for finishing or putting back, or, when
    // it cannot be used, explained and offered to be set aside. Never blocks the tree.
    void recover_interrupted(const QString& folder);
    void recover_tree(const QString& root);
    void refuse_journal(const QString& root, const QString& reason);
    // Runs work on a worker thread; the window waits, responsive, behind a progress dialog
    // that appears when the work takes long. cancel, when given, is set by 中止.
    void run_with_progress(const QString& title, const std::function<void()>& work,
                           std::atomic<bool>* cancel);
    void show_progress(int done, int total, const QString& path);
    void set_busy(bool busy);

    // --- capture date-times and sorting --------------------------------------------------
    // The pending date-time, else the capture date-time.
    LocalDateTime proposed_dt(int row);
    void set_capture_datetime();
    // Sorts by sort_combo; the session reads missing capture date-times first.
    void sort_files();
    void on_dates_reading(int total);
    void on_dates_read();

    // --- keys: the tab's key map (key_map.h) carried out in one place
    void connect_keys();
    void perform_key(KeyAction action, int key);
    void enter_action();
    void on_double_clicked(int row);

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

  Q_SIGNALS:
    void committed(const QString& root);
    void rootChanged(const QString& root);
    void openProjectRequested();
    // Photos a commit put elsewhere, (old path, new path) in the order they moved; sent
    // also when the commit failed part way, before any message box.
    void photosMoved(const QList<QPair<QString, QString>>& moves);
};

}  // namespace renamer
