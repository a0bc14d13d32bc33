/*
 * Holds the shown folder's rows and the pending edits of the whole tree, and runs the slow work on
 * worker threads: listing a folder, reading capture dates for a date sort, single date reads and
 * the commit. Each result comes back through a QFutureWatcher and is applied on the GUI thread;
 * listing_generation_ drops listings and date jobs that a later request superseded, and
 * cache_epoch_ drops dates read before the cache was emptied. An edit changes a row and record()
 * mirrors it into pending_, from which build_rows restores it on every listing. A listing goes
 * apply_listing, build_rows, order_then_publish (reading missing dates first when sorting by
 * date), sort_rows, listed.
 */
#include "renamer/rename_session.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>

#include "base/path_text.h"
#include "core/photos.h"
#include "renamer/capture_dt.h"
#include "renamer/commit_settle.h"
#include "renamer/name_sanitize.h"
#include "renamer/row_data.h"

namespace renamer {

namespace pt = base::path_text;

// One date read for a sort: stop is shared with the worker, generation ties it to the listing that
// asked, select and status are carried to the publish, and cache_epoch says whether its dates
// still fit the cache.
struct RenameSession::DateJob {
    std::atomic<bool> stop{false};
    quint64 generation = 0;
    QString select;
    QString status;
    quint64 cache_epoch = 0;
};

namespace {

// Checks stop before each file and returns what it read so far, with stopped set; progress is
// reported before each read, so three paths report 0, 1 and 2 of 3.
DateReadResult read_dates(const QStringList& paths, const std::shared_ptr<std::atomic<bool>>& stop,
                          const std::function<void(int, int)>& progress) {
    DateReadResult out;
    out.read.reserve(static_cast<size_t>(paths.size()));
    const int total = static_cast<int>(paths.size());
    for (int i = 0; i < total; ++i) {
        if (stop->load()) {
            out.stopped = true;
            break;
        }
        progress(i, total);
        out.read.emplace_back(paths[i], capture_time_or_latest(paths[i]));
    }
    return out;
}

}  // namespace

RenameSession::RenameSession(QObject* parent) : QObject(parent) {
    // Registered so CommitReport can travel through queued connections and QVariant.
    qRegisterMetaType<renamer::CommitReport>();
    connect(&listing_watcher_, &QFutureWatcher<FolderListing>::finished, this,
            &RenameSession::apply_listing);
    connect(&dates_watcher_, &QFutureWatcher<DateReadResult>::finished, this,
            &RenameSession::apply_dates);
    connect(&commit_watcher_, &QFutureWatcher<CommitReport>::finished, this,
            &RenameSession::apply_commit);
}

RenameSession::~RenameSession() {
    // Both workers are told to end first, so the waits below are for workers already stopping.
    stop_reading();
    if (commit_control_) {
        commit_control_->cancel.store(true);
    }
    // The workers hold no pointer to this session, but a commit must reach a safe point
    // before the program goes on (or ends).
    listing_watcher_.waitForFinished();
    dates_watcher_.waitForFinished();
    commit_watcher_.waitForFinished();
    // Single date reads too: none may still hold a photo open once the session is gone.
    for (auto* read : findChildren<QFutureWatcherBase*>(Qt::FindDirectChildrenOnly)) {
        read->waitForFinished();
    }
}

bool RenameSession::same_folder(const QString& a, const QString& b) {
    // Two empty paths never count as the same folder.
    return !a.isEmpty() && !b.isEmpty() && pending_key(a) == pending_key(b);
}

int RenameSession::active_count() const {
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(),
                                          [](const RenameRow& r) { return r.is_active(); }));
}

std::vector<int> RenameSession::marked_rows() const {
    std::vector<int> out;
    for (int i = 0; i < row_count(); ++i) {
        // Only active rows count, so a marked photo later deleted or moved away is left out.
        if (rows_[static_cast<size_t>(i)].is_active() && rows_[static_cast<size_t>(i)].marked) {
            out.push_back(i);
        }
    }
    return out;
}

std::vector<int> RenameSession::active_rows() const {
    std::vector<int> out;
    for (int i = 0; i < row_count(); ++i) {
        if (rows_[static_cast<size_t>(i)].is_active()) {
            out.push_back(i);
        }
    }
    return out;
}

int RenameSession::row_of_path(const QString& path) const {
    for (int i = 0; i < row_count(); ++i) {
        if (rows_[static_cast<size_t>(i)].path == path) {
            return i;
        }
    }
    return -1;
}

QSet<QString> RenameSession::pending_dirs() const {
    QSet<QString> dirs;
    for (const auto& [key, entry] : pending_) {
        // The folders where pending photos lie now, not their move targets; pending_detail adds
        // the folder note only when there are more than one.
        dirs.insert(pending_key(pt::parent(pt::absolute(entry.path))));
    }
    return dirs;
}

QString RenameSession::pending_detail() const {
    QString detail = QString::number(pending_count()) + QStringLiteral(" 件");
    if (const auto ndirs = pending_dirs().size(); ndirs > 1) {
        detail += QStringLiteral("(") + QString::number(ndirs) + QStringLiteral(" フォルダ分)");
    }
    return detail;
}

// ---- folders ---------------------------------------------------------------------------

void RenameSession::open_root(const QString& root) {
    // Pending edits and cached dates belong to the old tree, so both go before its first listing.
    pending_.clear();
    drop_cache();
    root_ = pt::absolute(root);
    folder_ = root_;
    Q_EMIT pendingChanged();
    start_listing({}, {});
}

void RenameSession::show_folder(const QString& folder, const QString& select,
                                const QString& status) {
    folder_ = pt::absolute(folder);
    start_listing(select, status);
}

void RenameSession::relist(const QString& select, const QString& status) {
    start_listing(select, status);
}

void RenameSession::restore(const QString& root, const QString& folder,
                            const std::vector<PendingEntry>& entries, std::optional<int> sort_index,
                            const QString& select, const QString& status) {
    pending_.clear();
    drop_cache();
    // Entries are keyed again by pending_key of their path, as record keys them.
    for (const PendingEntry& e : entries) {
        pending_.put(pending_key(e.path), e);
    }
    root_ = pt::absolute(root);
    folder_ = pt::absolute(folder);
    if (sort_index && *sort_index != sort_index_) {
        sort_index_ = *sort_index;
        Q_EMIT sortIndexChanged(sort_index_);
    }
    Q_EMIT pendingChanged();
    start_listing(select, status);
}

void RenameSession::clear() {
    stop_reading();
    // The bump makes any listing or date read still running land with an old generation, so its
    // result is dropped.
    ++listing_generation_;
    listing_in_flight_ = false;
    pending_.clear();
    drop_cache();
    root_.clear();
    folder_.clear();
    rows_.clear();
    if (sort_index_ != 0) {
        sort_index_ = 0;
        Q_EMIT sortIndexChanged(0);
    }
    order_index_ = 0;
    Q_EMIT pendingChanged();
    // An empty listed tells the views there are no rows.
    Q_EMIT listed({}, {});
}

void RenameSession::discard_pending(const QString& select, const QString& status) {
    // The date cache stays: no file changed.
    pending_.clear();
    Q_EMIT pendingChanged();
    start_listing(select, status);
}

bool RenameSession::busy() const {
    // Until its result is applied, not only until the worker ends.
    return listing_in_flight_ || dates_in_flight_ || commit_in_flight_;
}

void RenameSession::start_listing(const QString& select, const QString& status) {
    // Each listing stops the date read and takes a new generation; an empty folder publishes no
    // rows at once without a worker.
    stop_reading();
    const quint64 generation = ++listing_generation_;
    listing_select_ = select;
    listing_status_ = status;
    if (folder_.isEmpty()) {
        rows_.clear();
        listing_in_flight_ = false;
        Q_EMIT listed(select, status);
        return;
    }
    // The running read (if any) finishes unseen: its generation is old.
    listing_watcher_.setProperty("generation", generation);
    listing_in_flight_ = true;
    listing_watcher_.setFuture(QtConcurrent::run(read_listing, folder_));
}

void RenameSession::apply_listing() {
    // A clear or a commit bumps the generation without a new listing, so the old read still
    // finishes here and is dropped.
    if (listing_watcher_.property("generation").toULongLong() != listing_generation_) {
        return;
    }
    listing_in_flight_ = false;
    const FolderListing listing = listing_watcher_.result();
    if (!listing.ok) {
        rows_.clear();
        Q_EMIT listingFailed(listing.folder, listing.error);
        return;
    }
    build_rows(listing);
    QString status = listing_status_;
    // The listing left out photos with temporary names; their count is appended to the caller's
    // status, after " / " when there is one.
    if (!listing.temporaries.isEmpty()) {
        const QString note =
            QStringLiteral(
                "このフォルダには中断された書き込みが残した一時名(.__tmp_…)の写真が %1 "
                "件あり、一覧には出していません。元の名前の記録がないため、"
                "エクスプローラーなどで確認してください。")
                .arg(listing.temporaries.size());
        status = status.isEmpty() ? note : status + QStringLiteral(" / ") + note;
    }
    order_then_publish(listing_select_, status);
}

void RenameSession::build_rows(const FolderListing& listing) {
    rows_.clear();
    // One more slot for the go-up row, which exists only below the root.
    rows_.reserve(static_cast<size_t>(listing.dirs.size() + listing.photos.size()) + 1);
    if (!same_folder(folder_, root_)) {
        RenameRow up;
        up.kind = QLatin1String(KIND_UP);
        up.path = pt::parent(folder_);
        up.stem = QStringLiteral("..");
        rows_.push_back(up);
    }
    for (qsizetype i = 0; i < listing.dirs.size(); ++i) {
        RenameRow dir;
        dir.kind = QLatin1String(KIND_DIR);
        dir.path = pt::join(folder_, listing.dirs[i]);
        dir.stem = listing.dirs[i];
        // counts lines up with dirs by index.
        dir.count = listing.counts[static_cast<size_t>(i)];
        rows_.push_back(dir);
    }
    // Photos on disk and photos coming in from other folders, sorted together by name.
    std::vector<std::pair<photobook_core::NaturalKey, QString>> photos;
    photos.reserve(static_cast<size_t>(listing.photos.size()));
    for (const QString& name : listing.photos) {
        photos.emplace_back(photobook_core::natural_key(name), pt::join(folder_, name));
    }
    for (const auto& [key, entry] : pending_) {
        // A pending entry not deleted whose move target is this folder lists here, at the path
        // where it lies now in another folder.
        if (!entry.delete_ && same_folder(entry.move, folder_)) {
            photos.emplace_back(photobook_core::natural_key(pt::file_name(entry.path)), entry.path);
        }
    }
    // Stable, so on equal keys the photos on disk stay ahead of the incoming ones.
    std::stable_sort(photos.begin(), photos.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, path] : photos) {
        RenameRow photo;
        photo.kind = QLatin1String(KIND_FILE);
        photo.path = path;
        photo.stem = split_name(pt::file_name(path)).first;
        restore_row(photo);
        rows_.push_back(photo);
    }
    // The rows are now in name order; order_then_publish sorts them by the current choice.
    order_index_ = 0;
}

void RenameSession::restore_row(RenameRow& row) const {
    // A row without an entry keeps what the listing gave it.
    const PendingEntry* entry = pending_.find(pending_key(row.path));
    if (entry == nullptr) {
        return;
    }
    row.stem = entry->stem;
    row.deleted = entry->delete_;
    row.move = entry->move;
    row.dt = entry->dt;
    row.ftime = entry->ftime;
    update_hidden(row);
}

void RenameSession::update_hidden(RenameRow& row) const {
    // Incoming photos, whose target is the folder shown, stay visible.
    row.hidden =
        row.is_file() && (row.deleted || (!row.move.isEmpty() && !same_folder(row.move, folder_)));
}

void RenameSession::publish(const QString& select, const QString& status) {
    Q_EMIT listed(select, status);
}

// ---- order -----------------------------------------------------------------------------

void RenameSession::set_sort_index(int index, const QString& select) {
    // The index has two parts, as sort_rows reads them: 2 and 3 sort by date, 0 and 1 by name; 1
    // and 3 descend.
    if (index < 0 || index > 3) {
        return;
    }
    const bool changed = sort_index_ != index;
    sort_index_ = index;
    if (changed) {
        Q_EMIT sortIndexChanged(index);
    }
    // While a listing runs the choice is only stored; apply_listing sorts with it.
    if (rows_.empty() || listing_in_flight_) {
        return;  // the listing sorts
    }
    order_then_publish(select, QStringLiteral("並べ替えました"));
}

void RenameSession::order_then_publish(const QString& select, const QString& status) {
    stop_reading();
    // A date sort needs every photo's date in dt_cache_; with 40 photos of which 30 are cached, 10
    // are read on a worker and apply_dates comes back here.
    if (sort_index_ >= 2) {
        QStringList missing;
        for (const RenameRow& r : rows_) {
            if (r.is_file() && !dt_cache_.contains(r.path)) {
                missing.append(r.path);
            }
        }
        if (!missing.isEmpty()) {
            auto job = std::make_shared<DateJob>();
            job->generation = listing_generation_;
            job->select = select;
            job->status = status;
            job->cache_epoch = cache_epoch_;
            date_job_ = job;
            // The stop pointer shares ownership of the whole job, so the worker keeps it alive
            // after date_job_ lets it go.
            auto stop = std::shared_ptr<std::atomic<bool>>(job, &job->stop);
            QPointer<RenameSession> self(this);
            // Progress is posted to the GUI thread and emitted only while the session lives and
            // this job is still the current one.
            const auto progress = [self, job](int done, int total) {
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, job, done, total] {
                        if (self && self->date_job_ == job) {
                            Q_EMIT self->datesProgress(done, total);
                        }
                    },
                    Qt::QueuedConnection);
            };
            dates_in_flight_ = true;
            Q_EMIT datesReading(static_cast<int>(missing.size()));
            dates_watcher_.setFuture(QtConcurrent::run(read_dates, missing, stop, progress));
            return;
        }
    }
    sort_rows();
    publish(select, status);
}

void RenameSession::apply_dates() {
    dates_in_flight_ = false;
    const DateReadResult result = dates_watcher_.result();
    const std::shared_ptr<DateJob> job = date_job_;
    // Dates read before a new listing are still kept, as long as the cache was not emptied
    // meanwhile; a stopped read keeps what it got.
    if (job && job->cache_epoch == cache_epoch_) {
        for (const auto& [path, dt] : result.read) {
            dt_cache_.insert(path, dt);
        }
    }
    date_job_.reset();
    Q_EMIT datesRead();
    if (!job || job->generation != listing_generation_) {
        return;  // superseded by a listing
    }
    // Only cancel_reading lands here: it stops the read but keeps the generation, so the choice
    // goes back to the order the rows still have.
    if (result.stopped || job->stop.load()) {
        // The rows keep their order and the choice says which it is.
        sort_index_ = order_index_;
        Q_EMIT sortIndexChanged(sort_index_);
        publish(job->select, QStringLiteral("並べ替えを中止しました"));
        return;
    }
    // Another choice may have been made meanwhile; sorting again reads what it lacks.
    order_then_publish(job->select, job->status);
}

// Unlike stop_reading, the generation stays, so apply_dates reports the stop and restores the
// choice.
void RenameSession::cancel_reading() {
    if (date_job_) {
        date_job_->stop.store(true);
    }
}

// Used before any listing, sort or commit; the dates already read are still cached.
void RenameSession::stop_reading() {
    if (date_job_) {
        date_job_->stop.store(true);
        // Its result is dropped: the generation moves on with the next listing, or the
        // caller starts another read.
        date_job_->generation = 0;
    }
}

void RenameSession::sort_rows() {
    // Folders always sort by name ascending; only photos follow the choice.
    const bool by_date = sort_index_ >= 2;
    const bool descending = sort_index_ == 1 || sort_index_ == 3;
    std::vector<RenameRow> up;
    std::vector<RenameRow> dirs;
    std::vector<RenameRow> photos;
    for (RenameRow& r : rows_) {
        (r.is_up() ? up : r.is_dir() ? dirs : photos).push_back(std::move(r));
    }
    using photobook_core::natural_key;
    std::stable_sort(dirs.begin(), dirs.end(), [](const RenameRow& a, const RenameRow& b) {
        return natural_key(a.stem) < natural_key(b.stem);
    });
    std::vector<size_t> order(photos.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    if (by_date) {
        std::vector<LocalDateTime> keys;
        keys.reserve(photos.size());
        for (const RenameRow& r : photos) {
            // A photo with no cached date gets the latest possible time: last when ascending,
            // first when descending.
            keys.push_back(dt_cache_.value(r.path, LocalDateTime::max()));
        }
        std::stable_sort(order.begin(), order.end(),
                         [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    } else {
        std::vector<photobook_core::NaturalKey> keys;
        keys.reserve(photos.size());
        for (const RenameRow& r : photos) {
            // The on-disk stem, so a rename does not move a row until it is committed.
            keys.push_back(natural_key(r.on_disk_stem()));
        }
        std::stable_sort(order.begin(), order.end(),
                         [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    }
    if (descending) {
        // Reversing the stably sorted order also reverses photos with equal keys.
        std::reverse(order.begin(), order.end());
    }
    rows_.clear();
    rows_.reserve(up.size() + dirs.size() + photos.size());
    for (RenameRow& r : up) {
        rows_.push_back(std::move(r));
    }
    for (RenameRow& r : dirs) {
        rows_.push_back(std::move(r));
    }
    for (size_t i : order) {
        rows_.push_back(std::move(photos[i]));
    }
    // The order the rows now have, which a stopped date read falls back to.
    order_index_ = sort_index_;
}

// ---- edits -----------------------------------------------------------------------------

void RenameSession::record(int index) {
    RenameRow& row = rows_[static_cast<size_t>(index)];
    // Callers pass a valid index; folder and go-up rows are never recorded.
    if (!row.is_file() || row.path.isEmpty()) {
        return;
    }
    update_hidden(row);
    const QString key = pending_key(row.path);
    // A row edited back to its on-disk state loses its entry.
    if (!row.is_pending()) {
        pending_.remove(key);
        return;
    }
    PendingEntry entry;
    entry.path = row.path;
    entry.stem = row.stem;
    // The on-disk stem and extension are stored with the entry alongside the proposed stem.
    entry.orig_stem = row.on_disk_stem();
    entry.ext = row.extension();
    entry.delete_ = row.deleted;
    entry.move = row.move;
    entry.dt = row.dt;
    entry.ftime = row.ftime;
    pending_.put(key, entry);
}

void RenameSession::set_stem(int index, const QString& stem) {
    if (!valid_row(index) || !row(index).is_file()) {
        return;
    }
    RenameRow& r = rows_[static_cast<size_t>(index)];
    const QString clean = sanitize_filename(stem);
    // A name that sanitizes to nothing falls back to the on-disk stem, which record then treats as
    // no rename.
    r.stem = clean.isEmpty() ? r.on_disk_stem() : clean;
    record(index);
    Q_EMIT rowsChanged(index, index);
    Q_EMIT pendingChanged();
}

void RenameSession::mark_deleted(const std::vector<int>& indexes) {
    for (int index : indexes) {
        if (!valid_row(index) || !row(index).is_file()) {
            continue;
        }
        RenameRow& r = rows_[static_cast<size_t>(index)];
        r.deleted = true;
        // Deleting unmarks the row; pendingChanged is emitted once after the loop, even when no
        // row qualified.
        r.marked = false;
        record(index);
        Q_EMIT rowsChanged(index, index);
    }
    Q_EMIT pendingChanged();
}

void RenameSession::assign_move(const std::vector<int>& indexes, const QString& folder) {
    const QString target = pt::absolute(folder);
    for (int index : indexes) {
        if (!valid_row(index) || !row(index).is_file()) {
            continue;
        }
        RenameRow& r = rows_[static_cast<size_t>(index)];
        // Sending an incoming photo back to the folder it lies in cancels its move rather
        // than listing it twice there and moving it within its own folder at commit.
        const bool home = same_folder(target, pt::parent(pt::absolute(r.path)));
        r.move = home ? QString() : target;
        r.marked = false;
        record(index);
        // Gone from the folder shown either way: to the target, or back home.
        r.hidden = true;
        Q_EMIT rowsChanged(index, index);
    }
    Q_EMIT pendingChanged();
}

void RenameSession::set_dates(int index, std::optional<LocalDateTime> dt, bool ftime) {
    if (!valid_row(index) || !row(index).is_file()) {
        return;
    }
    RenameRow& r = rows_[static_cast<size_t>(index)];
    // A date equal to the photo's current capture time, read on this thread when not cached, is no
    // change and is dropped.
    if (dt && *dt == capture_dt_now(r.path)) {
        dt.reset();
    }
    r.dt = dt;
    r.ftime = ftime;
    record(index);
    Q_EMIT rowsChanged(index, index);
    Q_EMIT pendingChanged();
}

void RenameSession::set_mark(int index, bool on) {
    // Marks live only in the rows: they are not recorded and do not survive a listing.
    if (!valid_row(index) || row(index).marked == on) {
        return;
    }
    rows_[static_cast<size_t>(index)].marked = on;
    Q_EMIT rowsChanged(index, index);
}

int RenameSession::insert_dir_row(const QString& path, int photo_count) {
    RenameRow dir;
    dir.kind = QLatin1String(KIND_DIR);
    dir.path = path;
    dir.stem = pt::file_name(path);
    dir.count = photo_count;
    const photobook_core::NaturalKey key = photobook_core::natural_key(dir.stem);
    int place = row_count();
    // The new folder goes before the first row after the go-up row that is a photo or a folder
    // whose name sorts later, else at the end: with folders a and c, b lands before c.
    for (int i = 0; i < row_count(); ++i) {
        const RenameRow& other = rows_[static_cast<size_t>(i)];
        if (other.is_up()) {
            continue;
        }
        if (other.is_file() || photobook_core::natural_key(other.stem) > key) {
            place = i;
            break;
        }
    }
    rows_.insert(rows_.begin() + place, dir);
    // Emitted after the insert; the model's shift mapping covers the gap.
    Q_EMIT rowInserted(place);
    return place;
}

void RenameSession::remove_row(int index) {
    if (!valid_row(index)) {
        return;
    }
    rows_.erase(rows_.begin() + index);
    Q_EMIT rowRemoved(index);
}

// ---- capture date-times ------------------------------------------------------------------

void RenameSession::drop_cache() {
    dt_cache_.clear();
    // The epoch bump makes date reads already running drop their results.
    ++cache_epoch_;
}

std::optional<LocalDateTime> RenameSession::cached_capture_dt(const QString& path) const {
    if (const auto it = dt_cache_.constFind(path); it != dt_cache_.constEnd()) {
        return *it;
    }
    return std::nullopt;
}

void RenameSession::request_capture_dt(const QString& path) {
    if (path.isEmpty() || dt_cache_.contains(path)) {
        return;
    }
    // A watcher rather than a continuation with this session as its context: the
    // continuation checks that its context is alive on the worker, unsynchronised with the
    // session's destruction, while a watcher is detached under its future's lock.
    auto* read = new QFutureWatcher<LocalDateTime>(this);
    // The epoch is taken when the read starts, so a cache emptied meanwhile is seen at the end.
    connect(read, &QFutureWatcherBase::finished, this, [this, read, path, epoch = cache_epoch_] {
        read->deleteLater();
        // A commit or a new top folder dropped the cache meanwhile: the path may now name
        // another photo.
        if (epoch != cache_epoch_ || read->future().isCanceled()) {
            return;
        }
        dt_cache_.insert(path, read->result());
        Q_EMIT captureDtRead(path);
    });
    read->setFuture(QtConcurrent::run(capture_time_or_latest, path));
}

// Reads on the calling thread when the date is not cached, and caches it.
LocalDateTime RenameSession::capture_dt_now(const QString& path) {
    if (const auto cached = cached_capture_dt(path)) {
        return *cached;
    }
    const LocalDateTime dt = capture_time_or_latest(path);
    dt_cache_.insert(path, dt);
    return dt;
}

// ---- commit ------------------------------------------------------------------------------

void RenameSession::start_commit(const QString& style, int start, const QString& current_path) {
    // Nothing happens while a commit runs or when nothing is pending.
    if (commit_watcher_.isRunning() || pending_.empty()) {
        return;
    }
    stop_reading();
    // The folder changes under the commit, so a listing still running is dropped.
    ++listing_generation_;
    listing_in_flight_ = false;
    std::vector<PendingEntry> entries;
    entries.reserve(static_cast<size_t>(pending_.size()));
    int current_entry = -1;
    const QString current_key = current_path.isEmpty() ? QString() : pending_key(current_path);
    for (const auto& [key, entry] : pending_) {
        // The entry of the photo shown is found by key, so its name after the commit can be taken
        // from outcome.path_now.
        if (key == current_key) {
            current_entry = static_cast<int>(entries.size());
        }
        entries.push_back(entry);
    }
    auto control = std::make_shared<CommitControl>();
    commit_control_ = control;
    control->step_hook = step_hook_;
    QPointer<RenameSession> self(this);
    control->progress = [self](int done, int total, const QString& path) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, done, total, path] {
                if (self) {
                    Q_EMIT self->commitProgress(done, total, path);
                }
            },
            Qt::QueuedConnection);
    };
    const QString root = root_;
    const QString current_name = current_path.isEmpty() ? QString() : pt::file_name(current_path);
    commit_in_flight_ = true;
    // The worker uses only the copies captured here: entries, root, style, start, the control and
    // the names.
    commit_watcher_.setFuture(QtConcurrent::run([=] {
        CommitReport report;
        report.root = root;
        report.outcome = run_commit(entries, root, style, start, *control);
        report.kept = settled_entries(entries, report.outcome, &report.vanished);
        report.current_name =
            current_entry >= 0
                ? pt::file_name(report.outcome.path_now[static_cast<size_t>(current_entry)])
                : current_name;
        return report;
    }));
}

void RenameSession::cancel_commit() {
    if (commit_control_) {
        commit_control_->cancel.store(true);
    }
}

void RenameSession::drop_pending(const std::vector<QString>& paths) {
    bool dropped = false;
    for (const QString& path : paths) {
        // Paths with no entry are skipped; pendingChanged comes only when at least one entry went.
        if (!pending_.remove(pending_key(path))) {
            continue;
        }
        dropped = true;
        // A photo back in its place meanwhile is listed with its change: it loses it too.
        const int index = row_of_path(path);
        if (index < 0) {
            continue;
        }
        RenameRow& row = rows_[static_cast<size_t>(index)];
        // A row outside the folder shown was listed only through its planned move, so it goes;
        // otherwise it returns to its on-disk state.
        if (!same_folder(pt::parent(path), folder_)) {
            remove_row(index);  // it came in only through its planned move
            continue;
        }
        row.stem = split_name(pt::file_name(path)).first;
        row.deleted = false;
        row.move.clear();
        row.dt.reset();
        row.ftime = false;
        update_hidden(row);
        Q_EMIT rowsChanged(index, index);
    }
    if (dropped) {
        Q_EMIT pendingChanged();
    }
}

void RenameSession::apply_commit() {
    commit_in_flight_ = false;
    const CommitReport report = commit_watcher_.result();
    // Once the commit has ended the destructor no longer has anything to cancel.
    commit_control_.reset();
    pending_.clear();
    // Entries the commit left outstanding become the whole pending set.
    for (const PendingEntry& e : report.kept) {
        pending_.put(pending_key(e.path), e);
    }
    // Paths now name other photos (swapped names): nothing cached may be used.
    drop_cache();
    Q_EMIT pendingChanged();
    // The window lists the folder again with its summary as the status.
    Q_EMIT commitFinished(report);
}

}  // namespace renamer
