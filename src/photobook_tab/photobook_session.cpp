/*
 * Keeps one photobook project's state: its root folder, the folder rows, each folder's photo paste
 * order, delivery edits and the photo facts read so far. It also runs the two background reads
 * that state needs on worker threads. A site scan (start_scan, on_scan_done) merges the folders
 * found into the rows and photo lists. A facts read (start_facts, on_facts_done) fills facts_
 * batch by batch and, when a sort is waiting on it, reorders that folder once the read ends. A
 * newer start drops the older watcher, so only the current job's results land; changes that
 * replace everything are bracketed by aboutToReset and reset, while smaller ones send rowsChanged,
 * photosChanged, factsReady or deliveryFlagsChanged.
 */
#include "photobook_tab/photobook_session.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>

#include "base/error.h"
#include "base/path_text.h"
#include "core/photos.h"
#include "photobook_tab/project_section.h"
#include "photobook_tab/site_scan.h"
#include "settings_store/settings.h"

namespace photobook_tab {

namespace pt = base::path_text;

namespace {

// A hash keyed by paths, its keys following a commit's moves.
template <typename T>
QHash<QString, T> moved_keys(const QHash<QString, T>& hash, const PathMoves& moves) {
    // Keys that no move touches stay as they are, since moved_path gives a value only for a moved
    // path.
    QHash<QString, T> out;
    for (auto it = hash.constBegin(); it != hash.constEnd(); ++it) {
        out.insert(moved_path(it.key(), moves).value_or(it.key()), it.value());
    }
    return out;
}

}  // namespace

namespace {

using FactsBatch = std::vector<std::pair<QString, PhotoFacts>>;

// Results go out every 32 photos, so 70 photos arrive as batches of 32, 32 and 6, and the list
// fills in while the read goes on.
constexpr int FACTS_BATCH = 32;

void scan_job(QPromise<SiteScan>& promise, const QString& root, const QStringList& extra) {
    // A 0..0 range shows the progress as unknown until scan_site first reports a total.
    promise.setProgressRange(0, 0);
    const auto stop = [&promise] { return promise.isCanceled(); };
    const auto report = [&promise](int done, int total) {
        promise.setProgressRange(0, total);
        promise.setProgressValue(done);
    };
    try {
        // The exception is swallowed so that the future ends with no result, which on_scan_done
        // takes as a failed scan.
        promise.addResult(scan_site(root, extra, stop, report));
    } catch (const std::exception&) {
        // No result: the session keeps what it shows rather than an empty site.
    }
}

// Dates and sizes of all the photos first, then the blackboards of those that have one:
// parsing their XMP costs several times the rest of the read, and the list is usable
// without them. A photo's facts come twice then, the second time with its blackboard.
void facts_job(QPromise<FactsBatch>& promise, const QStringList& paths) {
    FactsBatch batch;
    FactsBatch boards;
    std::vector<photobook_core::BlackboardPackets> packets;
    // With full set, b goes out only once it holds FACTS_BATCH entries; without it, whatever is
    // left goes out. An empty batch is never sent.
    const auto send = [&promise](FactsBatch& b, bool full) {
        if (!b.empty() && (!full || int(b.size()) == FACTS_BATCH)) {
            promise.addResult(std::move(b));
            b = {};
        }
    };
    for (const QString& path : paths) {
        if (promise.isCanceled()) {
            // Returning here drops the photos read since the last full batch: a cancelled read
            // sends no remainder.
            return;
        }
        photobook_core::BlackboardPackets deferred;
        // read_photo_facts leaves a blackboard's packets in deferred instead of parsing them,
        // which keeps this first pass cheap.
        batch.emplace_back(path, read_photo_facts(path, &deferred));
        if (!deferred.empty()) {
            // The copy taken here has no blackboard yet; boards[i] and packets[i] stay paired by
            // index for the second pass.
            boards.push_back(batch.back());
            packets.push_back(std::move(deferred));
        }
        send(batch, true);
    }
    send(batch, false);
    FactsBatch parsed;
    for (std::size_t i = 0; i < boards.size(); ++i) {
        if (promise.isCanceled()) {
            return;
        }
        auto& [path, facts] = boards[i];
        // The packets are parsed into the copied facts, which then go out again under the same
        // path and replace the first entry in facts_.
        add_blackboard(facts, path, packets[i]);
        parsed.push_back(std::move(boards[i]));
        send(parsed, true);
    }
    send(parsed, false);
}

template <typename T>
void drop_watcher(QFutureWatcher<T>*& watcher, QObject* owner) {
    if (!watcher) {
        return;
    }
    // Disconnecting first keeps the cancelled job's finished and result signals from reaching this
    // session's slots.
    watcher->disconnect(owner);
    watcher->cancel();
    // The thread ends on its own at its next check; nobody waits for it here.
    watcher->deleteLater();
    // Null marks that no job of this kind is current, which the sender checks in the finish slots
    // rely on.
    watcher = nullptr;
}

}  // namespace

PhotobookSession::PhotobookSession(settings_store::Settings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {}

PhotobookSession::~PhotobookSession() {
    // This only cancels: a worker still running ends by itself, and its watcher is deleted later.
    drop_watcher(job_, this);
    drop_watcher(facts_job_, this);
}

int PhotobookSession::row_of(const QString& folder) const {
    // An exact text match is tried first; otherwise two spellings of one folder match when
    // pt::same_path_key gives both the same key.
    const QString key = pt::same_path_key(folder);
    for (int i = 0; i < int(rows_.size()); ++i) {
        if (rows_[i].folder == folder || pt::same_path_key(rows_[i].folder) == key) {
            return i;
        }
    }
    return -1;
}

std::pair<int, int> PhotobookSession::totals() const {
    int sheets = 0;
    int photos = 0;
    for (const RowState& row : rows_) {
        // A row counts as a sheet only when it is in use and has at least one ticked photo. For
        // rows A (3 ticked), B (row unused) and C (0 ticked) the result is {1, 3}.
        const int n = row.use ? photos_.used_count(row.folder) : 0;
        if (n != 0) {
            ++sheets;
            photos += n;
        }
    }
    return {sheets, photos};
}

bool PhotobookSession::load(const QString& new_root, bool keep) {
    // On failure nothing changes, not even the last root kept in the settings.
    if (new_root.isEmpty() || !QFileInfo(new_root).isDir()) {
        return false;
    }
    root_ = new_root;
    settings_.set_last_root(root_);
    // Dates may have been written since (a commit of the rename tab comes with a reload).
    facts_.clear();
    // With keep, the rows, photos and edits stay and the scan merges into them; otherwise the
    // project starts empty.
    if (!keep) {
        Q_EMIT aboutToReset();
        rows_.clear();
        photos_.clear();
        delivery_ = {};
        current_folder_.clear();
        unverified_ = false;
        restored_row_.reset();
        title_edited_ = false;
    }
    // A kept title is replaced only when it is blank and was never typed.
    if (!keep || (!title_edited_ && title_.trimmed().isEmpty())) {
        title_ = photobook_core::strip_date_prefix(pt::file_name(root_));
    }
    // On a fresh load this overwrites even a typed output name; with keep, only an untyped or
    // blank one is replaced.
    fill_out_name(!keep);
    // Started before the views hear of the reset, so that they see a folder being read
    // rather than a folder without photos.
    start_scan(unverified_ ? Mode::Restore : keep ? Mode::Keep : Mode::Fresh);
    // Only a fresh load sends reset here; with keep, the views see new rows through the reset
    // on_scan_done sends when the scan ends.
    if (!keep) {
        Q_EMIT reset();
    }
    Q_EMIT textsChanged();
    return true;
}

bool PhotobookSession::restore(const nlohmann::ordered_json& section) {
    // A section that parse_section rejects, or whose root is no longer a folder, leaves the
    // session untouched.
    std::optional<SectionData> data = parse_section(section, settings_.default_kind());
    if (!data || !QFileInfo(data->root).isDir()) {
        return false;
    }
    // The old scan must go before the rows are replaced, or its result would be merged into the
    // restored project.
    drop_watcher(job_, this);
    Q_EMIT aboutToReset();
    root_ = data->root;
    settings_.set_last_root(root_);
    title_ = data->title;
    // Both texts count as typed, so a later load with keep leaves them as the project saved them.
    title_edited_ = true;
    out_name_ = data->out_name;
    out_name_edited_ = true;
    fill_out_name(false);
    rows_ = std::move(data->rows);
    // Kinds the current settings no longer offer are replaced before any view sees the rows.
    fit_kinds();
    photos_ = std::move(data->photos);
    delivery_ = std::move(data->delivery);
    facts_.clear();
    restored_row_ = data->current_row;
    current_folder_.clear();
    // The saved rows are not yet checked against the disk. Until the scan ends, to_state saves
    // restored_row_ as it was read, and a load with keep scans in Restore mode.
    unverified_ = true;
    start_scan(Mode::Restore);
    Q_EMIT reset();
    Q_EMIT textsChanged();
    return true;
}

void PhotobookSession::start_scan(Mode mode) {
    // This is read before the old job is dropped, so replacing a running scan does not send
    // loadingChanged(true) a second time.
    const bool was_loading = loading();
    drop_watcher(job_, this);
    job_mode_ = mode;
    QStringList extra;
    // Only a restore passes extra folders: those named by the rows and by the photo store. The
    // list may repeat a folder, since both usually name the same ones.
    if (mode == Mode::Restore) {
        for (const RowState& row : rows_) {
            extra << row.folder;
        }
        extra << photos_.folders();
    }
    job_ = new QFutureWatcher<SiteScan>(this);
    connect(job_, &QFutureWatcherBase::progressValueChanged, this, [this](int value) {
        // job_ is null once the scan has ended or been dropped. The text shown follows the mode of
        // the scan that is running now.
        if (job_) {
            Q_EMIT progress(job_mode_ == Mode::Restore
                                ? QStringLiteral("プロジェクトを読み込んでいます...")
                                : QStringLiteral("フォルダを読み込んでいます..."),
                            value, job_->progressMaximum());
        }
    });
    connect(job_, &QFutureWatcherBase::finished, this, &PhotobookSession::on_scan_done);
    job_->setFuture(QtConcurrent::run(scan_job, root_, extra));
    // An immediate 0-of-0 report shows the busy state before the worker's first progress arrives.
    Q_EMIT progress(mode == Mode::Restore ? QStringLiteral("プロジェクトを読み込んでいます...")
                                          : QStringLiteral("フォルダを読み込んでいます..."),
                    0, 0);
    if (!was_loading) {
        Q_EMIT loadingChanged(true);
    }
}

void PhotobookSession::cancel_scan() {
    if (job_) {
        drop_watcher(job_, this);
        // loadingChanged(false) is sent only when a scan was actually running.
        Q_EMIT loadingChanged(false);
    }
}

void PhotobookSession::on_scan_done() {
    QFutureWatcher<SiteScan>* done = job_;
    // A finished signal from a watcher that is no longer job_ is stale and is ignored.
    if (!done || done != sender()) {
        return;
    }
    job_ = nullptr;
    // The watcher is deleted later rather than at once, because this slot runs inside the
    // watcher's own signal.
    done->deleteLater();
    // No result means scan_job caught an exception; the rows shown stay as they are, and only the
    // loading state ends.
    if (done->future().resultCount() == 0) {
        Q_EMIT loadingChanged(false);
        return;
    }
    const SiteScan scan = done->future().result();
    const Mode mode = job_mode_;
    Q_EMIT aboutToReset();
    // The row rule follows the mode: Restored for a restore, Detected for a fresh or kept load.
    // The current rows and photos are what the scan is merged into.
    MergedSite merged = merge_scan(scan, rows_, photos_,
                                   mode == Mode::Restore ? RowRule::Restored : RowRule::Detected,
                                   settings_.default_kind());
    rows_ = std::move(merged.rows);
    fit_kinds();
    photos_ = std::move(merged.photos);
    if (mode == Mode::Restore && restored_row_) {
        // The saved row is clamped to the merged rows. With 3 rows a saved row 5 selects row 2;
        // with no rows, row is -1 and no folder is current.
        const int row = std::min(*restored_row_, int(rows_.size()) - 1);
        current_folder_ = row >= 0 ? rows_[row].folder : QString();
    } else if (row_of(current_folder_) < 0) {
        current_folder_ = rows_.empty() ? QString() : rows_.front().folder;
    } else {
        // The row's own spelling replaces current_folder_, which may have matched only through
        // same_path_key.
        current_folder_ = rows_[row_of(current_folder_)].folder;
    }
    unverified_ = false;
    restored_row_.reset();
    Q_EMIT loadingChanged(false);
    Q_EMIT reset();
}

nlohmann::ordered_json PhotobookSession::to_state() const {
    SectionData data;
    data.root = root_;
    data.title = title_;
    data.out_name = out_name_;
    // -1 means no current row. A current folder not found among the rows is saved as row 0.
    data.current_row = root_.isEmpty() || rows_.empty() ? -1 : std::max(0, row_of(current_folder_));
    // While a restore is still unverified, current_folder_ is empty, so the row read from the
    // section is saved unchanged.
    if (unverified_ && restored_row_) {
        data.current_row = *restored_row_;
    }
    data.rows = rows_;
    data.photos = photos_;
    data.delivery = delivery_;
    return section_json(data);
}

void PhotobookSession::clear() {
    // Both jobs go before the state is emptied, so that no late result lands in the cleared
    // session.
    cancel_scan();
    drop_watcher(facts_job_, this);
    Q_EMIT aboutToReset();
    root_.clear();
    rows_.clear();
    photos_.clear();
    delivery_ = {};
    facts_.clear();
    title_.clear();
    out_name_.clear();
    title_edited_ = false;
    out_name_edited_ = false;
    current_folder_.clear();
    unverified_ = false;
    restored_row_.reset();
    sort_folder_.clear();
    Q_EMIT reset();
    Q_EMIT textsChanged();
}

void PhotobookSession::stop() {
    // Quietly: the owner may be on its way out.
    drop_watcher(job_, this);
    drop_watcher(facts_job_, this);
    // Clearing sort_folder_ keeps a facts read that ends later from running a stale sort.
    sort_folder_.clear();
}

void PhotobookSession::apply_moves(const PathMoves& moves) {
    if (moves.isEmpty()) {
        return;
    }
    Q_EMIT aboutToReset();
    // Every path key in the store, the delivery edits, the rows, the current folder and the root
    // follows the moves. facts_ is keyed by the old paths and is emptied instead.
    photos_ = moved_store(photos_, moves);
    delivery_.rows = moved_keys(delivery_.rows, moves);
    delivery_.photos = moved_keys(delivery_.photos, moves);
    for (RowState& row : rows_) {
        row.folder = moved_path(row.folder, moves).value_or(row.folder);
    }
    if (!current_folder_.isEmpty()) {
        current_folder_ = moved_path(current_folder_, moves).value_or(current_folder_);
    }
    if (!root_.isEmpty()) {
        root_ = moved_path(root_, moves).value_or(root_);
    }
    facts_.clear();
    // A scan still running read the old names; the reload that follows a commit reads
    // the new ones.
    if (loading()) {
        // The same mode is kept, so an unverified restore still scans its saved folders.
        start_scan(job_mode_);
    }
    Q_EMIT reset();
}

void PhotobookSession::set_title(const QString& text, bool typed) {
    title_ = text;
    // Once typed, a title stays marked as edited, even when it is set again without typing.
    title_edited_ = title_edited_ || typed;
}

void PhotobookSession::set_out_name(const QString& text, bool typed) {
    out_name_ = text;
    out_name_edited_ = out_name_edited_ || typed;
}

void PhotobookSession::reset_out_name() {
    fill_out_name(true);
    Q_EMIT textsChanged();
}

QString PhotobookSession::default_out_stem() const {
    // With no root, or a root without a file name, a fixed text takes the folder name's place
    // before the suffix.
    const QString name = root_.isEmpty() ? QString() : pt::file_name(root_);
    return (name.isEmpty() ? QStringLiteral("写真帳") : name) + QStringLiteral("_写真帳");
}

void PhotobookSession::fill_out_name(bool force) {
    // A blank name is refilled even when typed, and refilling clears the typed mark.
    if (force || !out_name_edited_ || out_name_.trimmed().isEmpty()) {
        out_name_ = default_out_stem();
        out_name_edited_ = false;
    }
}

void PhotobookSession::set_current_folder(const QString& folder) {
    current_folder_ = folder;
}

void PhotobookSession::set_offered_kinds(const std::vector<int>& kinds) {
    offered_kinds_ = kinds;
    bool changed = false;
    for (int row = 0; row < int(rows_.size()); ++row) {
        RowState state = rows_[row];
        if (!offers(state.kind)) {
            // front() is reached only with a non-empty list, because offers accepts every kind
            // when none are offered.
            state.kind = offered_kinds_.front();
            // change_row sends rowChanged, and kindChanged where needed, per row; rowsChanged goes
            // out once after the loop.
            changed = change_row(row, state) || changed;
        }
    }
    if (changed) {
        Q_EMIT rowsChanged();
    }
}

bool PhotobookSession::offers(int kind) const {
    return offered_kinds_.empty() ||
           std::find(offered_kinds_.begin(), offered_kinds_.end(), kind) != offered_kinds_.end();
}

void PhotobookSession::fit_kinds() {
    for (RowState& row : rows_) {
        if (!offers(row.kind)) {
            row.kind = offered_kinds_.front();
        }
    }
}

bool PhotobookSession::change_row(int row, const RowState& state) {
    // Out-of-range rows, and states equal to the current one, change nothing and send no signal;
    // the bool lets callers tell whether anything changed.
    if (row < 0 || row >= int(rows_.size()) || rows_[row] == state) {
        return false;
    }
    // Only a change of kind adds kindChanged, which is sent with the folder after rowChanged.
    const bool new_kind = rows_[row].kind != state.kind;
    rows_[row] = state;
    Q_EMIT rowChanged(row);
    if (new_kind) {
        Q_EMIT kindChanged(state.folder);
    }
    return true;
}

void PhotobookSession::set_row(int row, const RowState& state) {
    if (change_row(row, state)) {
        Q_EMIT rowsChanged();
    }
}

void PhotobookSession::edit_rows(const QList<int>& rows,
                                 const std::function<void(RowState&)>& edit) {
    bool changed = false;
    for (int row : rows) {
        if (row < 0 || row >= int(rows_.size())) {
            continue;
        }
        RowState state = rows_[row];
        edit(state);
        changed = change_row(row, state) || changed;
    }
    if (changed) {
        Q_EMIT rowsChanged();
    }
}

void PhotobookSession::move_row(int row, int delta) {
    // delta is relative, so -1 moves a row up by one. A target off either end does nothing.
    const int target = row + delta;
    if (row < 0 || row >= int(rows_.size()) || target < 0 || target >= int(rows_.size())) {
        return;
    }
    Q_EMIT rowsAboutToMove();
    const RowState moving = rows_[row];
    rows_.erase(rows_.begin() + row);
    rows_.insert(rows_.begin() + target, moving);
    Q_EMIT rowsMoved();
    Q_EMIT rowsChanged();
}

// target counts in the current rows; each moving row above it shifts it up. For rows A B C D E,
// moving {1, 3} to 4 gives above = 2, rest = A C E and index = 2, so the result is A C B D E and 2
// is returned.
int PhotobookSession::move_rows(const QList<int>& rows, int target) {
    std::vector<bool> moving(rows_.size(), false);
    int above = 0;
    int count = 0;
    for (int row : rows) {
        // Out-of-range and repeated row numbers are skipped. The moved rows keep their current
        // relative order, whatever order rows lists them in.
        if (row >= 0 && row < int(rows_.size()) && !moving[row]) {
            moving[row] = true;
            above += row < target ? 1 : 0;
            ++count;
        }
    }
    if (count == 0) {
        // -1 when none of the given rows exists.
        return -1;
    }
    std::vector<RowState> moved;
    std::vector<RowState> rest;
    for (int row = 0; row < int(rows_.size()); ++row) {
        (moving[row] ? moved : rest).push_back(rows_[row]);
    }
    const int index = std::clamp(target - above, 0, int(rest.size()));
    rest.insert(rest.begin() + index, moved.begin(), moved.end());
    // An unchanged order sends no signals but still returns the block's index.
    if (rest != rows_) {
        Q_EMIT rowsAboutToMove();
        rows_ = std::move(rest);
        Q_EMIT rowsMoved();
        Q_EMIT rowsChanged();
    }
    return index;
}

void PhotobookSession::set_photo_order(const QString& folder, const PhotoList& entries) {
    if (sort_folder_ == folder) {
        sort_folder_.clear();  // the user's own order wins over a sort still reading
    }
    // An equal list sends no photosChanged, so the views are not rebuilt for a move that changed
    // nothing.
    if (photos_.list(folder) == entries) {
        return;
    }
    photos_.set(folder, entries);
    Q_EMIT photosChanged(folder);
}

void PhotobookSession::set_used(const QString& folder, const QStringList& paths, bool used) {
    // The set makes each lookup cheap and makes repeated paths harmless.
    const QSet<QString> wanted(paths.begin(), paths.end());
    PhotoList entries = photos_.list(folder);
    bool changed = false;
    for (PhotoEntry& e : entries) {
        if (wanted.contains(e.path) && e.used != used) {
            e.used = used;
            changed = true;
        }
    }
    if (changed) {
        // The list is copied, edited and written back only when some tick really changed.
        photos_.set(folder, entries);
        Q_EMIT photosChanged(folder);
    }
}

void PhotobookSession::set_all_used(const QString& folder, bool used) {
    PhotoList entries = photos_.list(folder);
    for (PhotoEntry& e : entries) {
        e.used = used;
    }
    photos_.set(folder, entries);
    Q_EMIT photosChanged(folder);
}

void PhotobookSession::set_caption(const QString& folder, const QString& path,
                                   const std::optional<QString>& caption) {
    // entry() points into the store, so the caption changes in place. An unknown folder or path
    // does nothing.
    if (PhotoEntry* entry = photos_.entry(folder, path)) {
        if (entry->caption != caption) {
            entry->caption = caption;
            Q_EMIT photosChanged(folder);
        }
    }
}

void PhotobookSession::sort_by_name(const QString& folder) {
    start_sort(folder, SortKey::Name);
}

void PhotobookSession::sort_by_date(const QString& folder) {
    start_sort(folder, SortKey::Date);
}

void PhotobookSession::start_sort(const QString& folder, SortKey key) {
    // The photos are looked at anew each time, on a worker thread: a date written by the
    // rename tab or a file gone since shows in the order.
    sort_folder_ = folder;
    sort_key_ = key;
    QStringList paths;
    for (const PhotoEntry& e : photos_.list(folder)) {
        paths << e.path;
    }
    // Every photo of the folder is read again, even if facts_ already holds it, and any facts read
    // still running is dropped.
    start_facts(paths);
}

void PhotobookSession::finish_sort() {
    // sort_folder_ is cleared first, so this read's sort runs only once.
    const QString folder = sort_folder_;
    sort_folder_.clear();
    PhotoList entries = photos_.list(folder);
    // A photo gone since, or without a time, goes after every other.
    const auto known = [this](const PhotoEntry& e) {
        const PhotoFacts* f = facts(e.path);
        return f && f->size >= 0 && f->taken.has_value();
    };
    if (sort_key_ == SortKey::Date) {
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const PhotoEntry& a, const PhotoEntry& b) {
                             // A known photo goes before an unknown one. Two unknown photos
                             // compare equal, so stable_sort keeps their present order.
                             if (!known(a) || !known(b)) {
                                 return known(a) && !known(b);
                             }
                             return *facts(a.path)->taken < *facts(b.path)->taken;
                         });
    } else {
        QStringList names;
        for (const PhotoEntry& e : entries) {
            names << pt::file_name(e.path);
        }
        QHash<QString, int> position;
        // sort_photos orders the file names and is given the folder's own name too; each photo's
        // position is then looked up by file name.
        const QStringList sorted = photobook_core::sort_photos(names, pt::file_name(folder));
        for (int i = 0; i < sorted.size(); ++i) {
            position.insert(sorted[i], i);
        }
        const auto rank = [&](const PhotoEntry& e) {
            const PhotoFacts* f = facts(e.path);
            // A photo found gone (size below 0) ranks after every other. Any other photo ranks by
            // position.value, which gives 0 for a name sort_photos did not return.
            return f && f->size < 0 ? int(entries.size()) : position.value(pt::file_name(e.path));
        };
        std::stable_sort(
            entries.begin(), entries.end(),
            [&](const PhotoEntry& a, const PhotoEntry& b) { return rank(a) < rank(b); });
    }
    // Unlike set_photo_order, this writes and signals even when the order comes out unchanged.
    photos_.set(folder, entries);
    Q_EMIT photosChanged(folder);
}

void PhotobookSession::request_facts(const QStringList& paths) {
    QStringList missing;
    QSet<QString> queued;
    for (const QString& path : paths) {
        // Only paths without facts yet are read, each once.
        if (!facts_.contains(path) && !queued.contains(path)) {
            missing << path;
            queued.insert(path);
        }
    }
    // A sort still waiting keeps its photos in the new request.
    if (!sort_folder_.isEmpty()) {
        // start_facts drops the running job, so without this a waiting sort would lose the photos
        // that were still unread.
        for (const PhotoEntry& e : photos_.list(sort_folder_)) {
            if (!queued.contains(e.path)) {
                missing << e.path;
                queued.insert(e.path);
            }
        }
    }
    if (!missing.isEmpty()) {
        start_facts(missing);
    }
}

void PhotobookSession::start_facts(const QStringList& paths) {
    // Only one facts job is watched. Its result slot fills facts_ batch by batch and tells the
    // views which paths arrived.
    drop_watcher(facts_job_, this);
    auto* job = new QFutureWatcher<FactsBatch>(this);
    facts_job_ = job;
    connect(job, &QFutureWatcherBase::resultReadyAt, this, [this, job](int index) {
        QStringList paths;
        // A path sent twice, first plainly and then with its blackboard, is overwritten in facts_
        // by the later batch.
        for (const auto& [path, facts] : job->future().resultAt(index)) {
            facts_.insert(path, facts);
            paths << path;
        }
        Q_EMIT factsReady(paths);
    });
    connect(job, &QFutureWatcherBase::finished, this, &PhotobookSession::on_facts_done);
    job->setFuture(QtConcurrent::run(facts_job, paths));
}

void PhotobookSession::on_facts_done() {
    // As in on_scan_done, a finish from a dropped job is ignored, so a cancelled job does not
    // start a sort.
    if (!facts_job_ || facts_job_ != sender()) {
        return;
    }
    facts_job_->deleteLater();
    facts_job_ = nullptr;
    // The sort runs only after the whole read has ended, so it sees the facts of every photo read.
    if (!sort_folder_.isEmpty()) {
        finish_sort();
    }
}

const PhotoFacts* PhotobookSession::facts(const QString& path) const {
    const auto it = facts_.constFind(path);
    // The pointer stays valid only until facts_ changes.
    return it == facts_.constEnd() ? nullptr : &*it;
}

std::vector<photobook_core::SheetJob> PhotobookSession::jobs() const {
    std::vector<photobook_core::SheetJob> jobs;
    const photobook_core::DateFormat date_format = settings_.date_format();
    const bool strip_dup = settings_.strip_dup();
    const QString caption_field = settings_.caption_field();
    const QString major = title_.trimmed();
    // One sheet job is made per row in use that has at least one ticked photo, in row order.
    for (const RowState& row : rows_) {
        if (!row.use) {
            continue;
        }
        photobook_core::SheetJob job;
        for (const PhotoEntry& e : photos_.list(row.folder)) {
            if (e.used) {
                job.photos.push_back(photobook_core::PhotoItem{e.path, e.caption});
            }
        }
        if (job.photos.empty()) {
            continue;
        }
        const QString minor = row.minor.trimmed();
        // A blank minor title names the sheet after the folder's own name.
        job.sheet_name = minor.isEmpty() ? pt::file_name(row.folder) : minor;
        job.kind = row.kind;
        job.major = major;
        job.minor = minor;
        job.with_datetime = row.with_date;
        job.with_major = row.with_major;
        job.with_minor = row.with_minor;
        job.with_caption = row.with_caption;
        job.strip_dup = strip_dup;
        job.caption_field = caption_field;
        job.date_format = date_format;
        job.source_dir = row.folder;
        jobs.push_back(std::move(job));
    }
    return jobs;
}

delivery::RowClasses PhotobookSession::row_classes(const QString& folder) const {
    const auto it = delivery_.rows.constFind(folder);
    // Folders without stored classes get the defaults for that folder.
    return it != delivery_.rows.constEnd() ? *it : delivery::default_classes(folder);
}

void PhotobookSession::set_row_classes(const QString& folder, const delivery::RowClasses& classes) {
    // Classes equal to the defaults are removed rather than stored, so delivery_.rows holds only
    // real edits.
    if (classes == delivery::default_classes(folder)) {
        delivery_.rows.remove(folder);
    } else {
        delivery_.rows.insert(folder, classes);
    }
}

void PhotobookSession::set_photo_edits(const QString& path, const delivery::PhotoEdits& edits) {
    const delivery::PhotoEdits before = delivery_.photos.value(path);
    if (edits.empty()) {
        delivery_.photos.remove(path);
    } else {
        delivery_.photos.insert(path, edits);
    }
    // Edits that leave both flags as they were send no signal.
    if (before.representative != edits.representative || before.frequency != edits.frequency) {
        Q_EMIT deliveryFlagsChanged({path});
    }
}

namespace {

std::optional<bool>& flag_of(delivery::PhotoEdits& edits, DeliveryFlag flag) {
    // This returns a reference, so callers can assign the flag in place.
    return flag == DeliveryFlag::representative ? edits.representative
                                                                  : edits.frequency;
}

// What the record gets without an edit, as resolve_record gives it.
bool blackboard_flag(const PhotoFacts* facts, DeliveryFlag flag) {
    // A photo whose facts are not read yet, or that has no blackboard, counts as off.
    if (!facts || !facts->blackboard) {
        return false;
    }
    const auto& board = *facts->blackboard;
    return (flag == DeliveryFlag::representative
                ? board.is_representative
                : board.is_frequency_of_submission)
        .value_or(false);
}

}  // namespace

bool PhotobookSession::delivery_flag(const QString& path, DeliveryFlag flag) const {
    delivery::PhotoEdits edits = delivery_.photos.value(path);
    // An edit wins; without one the blackboard decides; with neither, the flag is off.
    return flag_of(edits, flag).value_or(blackboard_flag(facts(path), flag));
}

void PhotobookSession::set_delivery_flag(const QStringList& paths, DeliveryFlag flag, bool on) {
    QStringList changed;
    for (const QString& path : paths) {
        delivery::PhotoEdits edits = delivery_.photos.value(path);
        const delivery::PhotoEdits before = edits;
        // Like the dialog, a choice equal to the blackboard's is no edit: the board decides.
        flag_of(edits, flag) = on == blackboard_flag(facts(path), flag)
                                   ? std::nullopt
                                   : std::optional<bool>(on);
        // Example: with a board marking a photo representative, turning the flag on stores no edit
        // and turning it off stores false. Turning it on again removes that edit.
        if (edits == before) {
            continue;
        }
        // Edits left empty are removed, so delivery_.photos holds only photos with a real edit.
        if (edits.empty()) {
            delivery_.photos.remove(path);
        } else {
            delivery_.photos.insert(path, edits);
        }
        changed << path;
    }
    if (!changed.isEmpty()) {
        Q_EMIT deliveryFlagsChanged(changed);
    }
}

void PhotobookSession::set_delivery_choices(const QString& standard, const QString& dtd_file,
                                            const QString& target_dir) {
    const QString trimmed = standard.trimmed();
    // A blank standard falls back to DEFAULT_STANDARD; the DTD file and the target folder may stay
    // empty.
    delivery_.standard =
        trimmed.isEmpty() ? QString::fromUtf8(delivery::DEFAULT_STANDARD) : trimmed;
    delivery_.dtd_file = dtd_file.trimmed();
    delivery_.target_dir = target_dir.trimmed();
}

std::vector<delivery::SourceRow> PhotobookSession::delivery_rows() const {
    std::vector<delivery::SourceRow> rows;
    const bool strip_dup = settings_.strip_dup();
    for (const RowState& row : rows_) {
        if (!row.use) {
            continue;
        }
        delivery::SourceRow source;
        source.folder = row.folder;
        source.minor = row.minor.trimmed();
        source.with_minor = row.with_minor;
        source.with_caption = row.with_caption;
        source.strip_dup = strip_dup;
        source.classes = row_classes(row.folder);
        // list_ref avoids copying each folder's list; the reference is used only while nothing
        // changes the store.
        for (const PhotoEntry& e : photos_.list_ref(row.folder)) {
            if (e.used) {
                delivery::SourcePhoto photo;
                photo.path = e.path;
                photo.caption = e.caption;
                photo.edits = delivery_.photos.value(e.path);
                // A blackboard is attached only when its facts have been read; otherwise the photo
                // goes without one.
                if (const PhotoFacts* known = facts(e.path); known && known->blackboard) {
                    photo.blackboard = known->blackboard;
                }
                source.photos.push_back(std::move(photo));
            }
        }
        // Rows with no ticked photo are left out, as in jobs.
        if (!source.photos.empty()) {
            rows.push_back(std::move(source));
        }
    }
    return rows;
}

}  // namespace photobook_tab
