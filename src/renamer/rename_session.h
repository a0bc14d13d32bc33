#pragma once

#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "renamer/commit_run.h"
#include "renamer/folder_listing.h"
#include "renamer/local_datetime.h"
#include "renamer/pending_store.h"
#include "renamer/rename_row.h"

namespace renamer {

// What a finished commit did, for the window's summary.
struct CommitReport {
    CommitOutcome outcome;
    QString root;
    // The on-disk name the photo under the cursor has now (empty when there was none).
    QString current_name;
    // The entries still pending afterwards, in store order.
    std::vector<PendingEntry> kept;
    // Paths of kept entries whose photo was not found (another program moved or deleted
    // it before or during the commit): they stay pending until drop_pending drops them.
    std::vector<QString> vanished;
};

// The rename tab's data and disk work, without any widget: the top folder, the folder shown
// and its rows, the pending changes of every folder, the capture date-time cache, the sort
// order and the commit. Folders and capture date-times are read on worker threads and the
// results applied in one slot each; a new request supersedes the one running. Views draw
// from rows() and turn input into calls here.
class RenameSession : public QObject {
    Q_OBJECT

  public:
    explicit RenameSession(QObject* parent = nullptr);
    ~RenameSession() override;

    // --- where we are --------------------------------------------------------------------
    const QString& root() const { return root_; }
    const QString& folder() const { return folder_; }
    // Paths that denote the same folder (compared as the file system compares names).
    static bool same_folder(const QString& a, const QString& b);

    // --- rows of the folder shown ----------------------------------------------------------
    const std::vector<RenameRow>& rows() const { return rows_; }
    int row_count() const { return static_cast<int>(rows_.size()); }
    const RenameRow& row(int index) const { return rows_.at(static_cast<size_t>(index)); }
    bool valid_row(int index) const { return index >= 0 && index < row_count(); }
    int active_count() const;
    std::vector<int> marked_rows() const;
    std::vector<int> active_rows() const;
    // The first row whose on-disk path is path, or -1.
    int row_of_path(const QString& path) const;

    // --- pending changes of every folder -----------------------------------------------
    const PendingStore& pending() const { return pending_; }
    int pending_count() const { return pending_.size(); }
    // Folders (pending keys) that hold the photos of the pending entries.
    QSet<QString> pending_dirs() const;
    // "{n} 件", with "({ndirs} フォルダ分)" when the pending photos lie in several folders.
    QString pending_detail() const;

    // --- folders (each lists the folder shown anew, off this thread) ----------------------
    // A new top folder: pending changes and the date cache are dropped.
    void open_root(const QString& root);
    // select: the on-disk name to put the cursor on; status: the message to show with the
    // listing (it would be lost if shown before).
    void show_folder(const QString& folder, const QString& select = {}, const QString& status = {});
    void relist(const QString& select = {}, const QString& status = {});
    // A saved state: entries replace the store, the date cache is dropped.
    void restore(const QString& root, const QString& folder,
                 const std::vector<PendingEntry>& entries, std::optional<int> sort_index,
                 const QString& select, const QString& status);
    // Back to no folder at all.
    void clear();
    // Drops every pending change and lists the folder again.
    void discard_pending(const QString& select, const QString& status);
    // A listing, a date read for a sort or a commit is running.
    bool busy() const;

    // --- edits of rows (each recorded in the pending store at once) -----------------------
    // Cleans stem as typed names are; nothing left gives the on-disk stem back.
    void set_stem(int index, const QString& stem);
    void mark_deleted(const std::vector<int>& indexes);
    void assign_move(const std::vector<int>& indexes, const QString& folder);
    // dt: nothing, or equal to the photo's capture date-time, means no pending date.
    void set_dates(int index, std::optional<LocalDateTime> dt, bool ftime);
    void set_mark(int index, bool on);
    // A folder row for a folder just made on disk, at its place among the folder rows.
    int insert_dir_row(const QString& path, int photo_count);
    void remove_row(int index);

    // --- capture date-times --------------------------------------------------------------
    std::optional<LocalDateTime> cached_capture_dt(const QString& path) const;
    // Reads it off this thread when not cached; captureDtRead follows.
    void request_capture_dt(const QString& path);
    // Reads it now when not cached (small reads the user waits for: a dialog's start value).
    LocalDateTime capture_dt_now(const QString& path);

    // --- order ---------------------------------------------------------------------------
    // 0 name ascending, 1 name descending, 2 date oldest first, 3 date newest first.
    int sort_index() const { return sort_index_; }
    // Sorts the rows now; a date order reads the missing capture date-times first. select:
    // the on-disk name to keep the cursor on.
    void set_sort_index(int index, const QString& select = {});
    // Stops a date read: the rows keep the order they have, the sort choice goes back.
    void cancel_reading();

    // --- commit --------------------------------------------------------------------------
    // Applies every pending change on a worker; commitFinished follows. current_path: the
    // photo under the cursor, followed to its new name.
    void start_commit(const QString& style, int start, const QString& current_path);
    // Stops the commit at its next safe point.
    void cancel_commit();
    // Drops the pending changes of these photos (the vanished ones of a commit the user
    // chose not to keep); rows showing them go back to what is on disk.
    void drop_pending(const std::vector<QString>& paths);
    // For tests: called on the commit's worker before each step.
    void set_step_hook(StepHook hook) { step_hook_ = std::move(hook); }

  Q_SIGNALS:
    // The rows were replaced (a listing or a sort): select is the on-disk name to put the
    // cursor on (may be empty), status the message that goes with it.
    void listed(const QString& select, const QString& status);
    void listingFailed(const QString& folder, const QString& error);
    void rowsChanged(int first, int last);
    void rowInserted(int index);
    void rowRemoved(int index);
    void pendingChanged();
    // Reading capture date-times for a date order: done of total.
    void datesProgress(int done, int total);
    // A date read for a sort began (total photos) or ended.
    void datesReading(int total);
    void datesRead();
    void sortIndexChanged(int index);
    void captureDtRead(const QString& path);
    void commitProgress(int done, int total, const QString& path);
    void commitFinished(const renamer::CommitReport& report);

  private:
    struct DateJob;
    void start_listing(const QString& select, const QString& status);
    void apply_listing();
    void build_rows(const FolderListing& listing);
    void publish(const QString& select, const QString& status);
    // Sorts when the dates are there; otherwise starts reading them and sorts afterwards.
    void order_then_publish(const QString& select, const QString& status);
    void apply_dates();
    void sort_rows();
    void record(int index);
    void restore_row(RenameRow& row) const;
    void update_hidden(RenameRow& row) const;
    void stop_reading();
    void apply_commit();
    void drop_cache();

    QString root_;
    QString folder_;
    std::vector<RenameRow> rows_;
    PendingStore pending_;
    QHash<QString, LocalDateTime> dt_cache_;
    // Moves on whenever the cache is dropped, so that a read begun before is not kept.
    quint64 cache_epoch_ = 0;
    int sort_index_ = 0;
    // The order the rows are in now (differs from sort_index_ while dates are read).
    int order_index_ = 0;

    bool listing_in_flight_ = false;
    bool dates_in_flight_ = false;
    bool commit_in_flight_ = false;
    QFutureWatcher<FolderListing> listing_watcher_;
    quint64 listing_generation_ = 0;
    QString listing_select_;
    QString listing_status_;

    QFutureWatcher<DateReadResult> dates_watcher_;
    std::shared_ptr<DateJob> date_job_;

    QFutureWatcher<CommitReport> commit_watcher_;
    std::shared_ptr<CommitControl> commit_control_;
    StepHook step_hook_;
};

}  // namespace renamer

Q_DECLARE_METATYPE(renamer::CommitReport)
