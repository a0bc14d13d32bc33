/*
 * Backs the photo grid with the rows of one folder: every photo in the session's list, or only the
 * photos to be pasted in page view. Rows are paths, and each read looks the entry up again in the
 * session. Every edit (a tick, a move or a flag) goes to the session, not into the rows. When the
 * session reports a change, follow_session refreshes labels, moves rows together with their
 * selection, or rebuilds them. Icons are built lazily from the thumbnail cache, badged and kept
 * per path until a number, flag, thumbnail or blackboard changes; missing thumbnails are requested
 * in one batch at the next event-loop turn.
 */
#include "photobook_tab/photo_list_model.h"

#include <QColor>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "base/path_text.h"
#include "core/blackboard_fields.h"
#include "core/photos.h"
#include "photobook_tab/item_roles.h"
#include "photobook_tab/page_layout.h"
#include "photobook_tab/photo_icons.h"
#include "photobook_tab/photobook_session.h"
#include "photobook_tab/tab_text.h"
#include "photobook_tab/thumb_cache.h"
#include "photobook_tab/thumb_loader.h"

namespace photobook_tab {

namespace pt = base::path_text;

PhotoListModel::PhotoListModel(PhotobookSession& session, ThumbCache& thumbs, QObject* parent)
    : QAbstractListModel(parent), session_(session), thumbs_(thumbs) {
    connect(&session_, &PhotobookSession::photosChanged, this, &PhotoListModel::on_photos_changed);
    connect(&session_, &PhotobookSession::deliveryFlagsChanged, this,
            &PhotoListModel::on_flags_changed);
}

// Paths not shown are skipped. A shown row loses its cached icon so its marks are redrawn, and its
// tooltip is refreshed with it.
void PhotoListModel::on_flags_changed(const QStringList& paths) {
    for (const QString& path : paths) {
        const int row = row_of(path);
        if (row >= 0) {
            icons_.remove(path);
            Q_EMIT dataChanged(index(row), index(row), {Qt::DecorationRole, Qt::ToolTipRole});
        }
    }
}

// Out-of-range rows are dropped; when none are left, nothing happens.
void PhotoListModel::toggle_delivery_flag(const std::vector<int>& rows,
                                          DeliveryFlag flag) {
    QStringList paths;
    for (const int row : rows) {
        if (row >= 0 && row < int(paths_.size())) {
            paths << paths_[row];
        }
    }
    if (paths.isEmpty()) {
        return;
    }
    // Like the check boxes: the first photo's state decides for all of them.
    session_.set_delivery_flag(paths, flag, !session_.delivery_flag(paths.front(), flag));
}

// Resets the whole model for a new folder or view. Icons are dropped because their cache keys and
// sizes depend on the view.
void PhotoListModel::show(const QString& folder, PhotoView view) {
    beginResetModel();
    folder_ = folder;
    view_ = view;
    icons_.clear();
    paths_ = shown_paths();
    index_rows();
    endResetModel();
}

// Does nothing when neither the size nor the ratio changed. The placeholder is dropped because its
// size follows page_icon_, and in page view every icon is rebuilt at the new size.
void PhotoListModel::set_page_icon(const QSize& size, qreal pixel_ratio) {
    if (size == page_icon_ && pixel_ratio == pixel_ratio_) {
        return;
    }
    page_icon_ = size;
    pixel_ratio_ = pixel_ratio;
    placeholder_ = QIcon();
    if (view_ == PhotoView::Page) {
        icons_.clear();
        if (!paths_.isEmpty()) {
            Q_EMIT dataChanged(index(0), index(int(paths_.size()) - 1), {Qt::DecorationRole});
        }
    }
}

void PhotoListModel::set_font(const QFont& font) {
    font_ = font;
}

// Labels are signalled only on a real change, and only for the display role.
void PhotoListModel::set_strip_dup(bool strip_dup) {
    if (strip_dup == strip_dup_) {
        return;
    }
    strip_dup_ = strip_dup;
    if (!paths_.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(paths_.size()) - 1), {Qt::DisplayRole});
    }
}

void PhotoListModel::set_caption_field(const QString& field) {
    if (field == caption_field_) {
        return;
    }
    caption_field_ = field;
    if (!paths_.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(paths_.size()) - 1), {Qt::DisplayRole});
    }
}

// The list is flat: any valid parent has no rows.
int PhotoListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(paths_.size());
}

QString PhotoListModel::path_at(int row) const {
    return row >= 0 && row < paths_.size() ? paths_[row] : QString();
}

// Returns -1 for a path not shown, such as a left-out photo in page view.
int PhotoListModel::row_of(const QString& path) const {
    return rows_.value(path, -1);
}

// Page and thumbnail views keep separate cache entries, "p|" or "t|" before the path, so a
// thumbnail made for one view is never shown in the other.
QString PhotoListModel::thumb_key(const QString& path) const {
    return (view_ == PhotoView::Page ? QStringLiteral("p|") : QStringLiteral("t|")) + path;
}

// Keeps the stored order; page view keeps only photos marked used. No folder gives no rows.
QStringList PhotoListModel::shown_paths() const {
    QStringList paths;
    if (folder_.isEmpty()) {
        return paths;
    }
    const PhotoList list = session_.photos().list(folder_);
    paths.reserve(list.size());
    for (const PhotoEntry& e : list) {
        if (view_ != PhotoView::Page || e.used) {
            paths << e.path;
        }
    }
    return paths;
}

// Rebuilds three lookups: shown row by path, stored index by path, and paste number by path.
// Numbers count used photos in stored order from 1, so used a, unused b and used c give a 1 and c
// 2.
void PhotoListModel::index_rows() {
    rows_.clear();
    rows_.reserve(paths_.size());
    for (int i = 0; i < paths_.size(); ++i) {
        rows_.insert(paths_[i], i);
    }
    entries_.clear();
    const PhotoList list = session_.photos().list(folder_);
    entries_.reserve(list.size());
    QHash<QString, int> numbers;
    numbers.reserve(list.size());
    int pasted = 0;
    for (int i = 0; i < list.size(); ++i) {
        entries_.insert(list[i].path, i);
        if (list[i].used) {
            numbers.insert(list[i].path, ++pasted);
        }
    }
    // When every number is unchanged, the cached icons are kept.
    if (numbers != numbers_) {
        // A tick or a move renumbers the photos after it: their badges are drawn anew.
        icons_.clear();
        numbers_ = std::move(numbers);
    }
}

// Returns nullptr for a row out of range, or one whose stored index no longer names the same path,
// as after the session's list changed before index_rows ran again. data() then answers nothing for
// that row.
const PhotoEntry* PhotoListModel::entry_at(int row) const {
    if (row < 0 || row >= paths_.size()) {
        return nullptr;
    }
    const auto it = entries_.constFind(paths_[row]);
    if (it == entries_.constEnd()) {
        return nullptr;
    }
    // The session's list is shared, not copied: the reference lives as long as the list.
    const PhotoList& list = session_.photos().list_ref(folder_);
    if (*it >= list.size() || list[*it].path != paths_[row]) {
        return nullptr;
    }
    return &list[*it];
}

const photobook_core::BlackboardData* PhotoListModel::blackboard_of(const QString& path) const {
    const PhotoFacts* facts = session_.facts(path);
    return facts && facts->blackboard ? &*facts->blackboard : nullptr;
}

// Uses the photo's own caption first, then the default built from the path, settings and
// blackboard, then the bare file name if that is empty. Only list view adds the number, and only
// for pasted photos.
QString PhotoListModel::label_of(const PhotoEntry& entry, int number) const {
    QString name = entry.caption
                       ? *entry.caption
                       : photobook_core::default_caption(entry.path, strip_dup_, caption_field_,
                                                         blackboard_of(entry.path));
    if (name.isEmpty()) {
        name = pt::file_name(entry.path);
    }
    return view_ == PhotoView::List && number > 0 ? numbered_name(number, name) : name;
}

// Built once and reused until set_page_icon clears it; in page view it is shrunk to fit page_icon_
// while keeping its shape.
const QIcon& PhotoListModel::placeholder() const {
    if (placeholder_.isNull()) {
        QPixmap base = make_placeholder_pixmap();
        if (view_ == PhotoView::Page) {
            // Keeps the item at its final size until its page thumbnail arrives.
            base = base.scaled(base.size().scaled(page_icon_, Qt::KeepAspectRatio),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        placeholder_ = QIcon(base);
    }
    return placeholder_;
}

QIcon PhotoListModel::icon_of(int row) const {
    const QString& path = paths_[row];
    const auto made = icons_.constFind(path);
    if (made != icons_.constEnd()) {
        return *made;
    }
    // No thumbnail yet: the path is queued once, and a single zero-delay timer per turn sends the
    // whole queue as thumbnailsWanted.
    const QPixmap base = thumbs_.take_look(thumb_key(path));
    if (base.isNull()) {
        if (!wanted_.contains(path)) {
            wanted_ << path;
        }
        if (!wanted_scheduled_) {
            wanted_scheduled_ = true;
            // Painting asks through data(), which Qt makes const; the request is sent later.
            auto* self = const_cast<PhotoListModel*>(this);
            QTimer::singleShot(0, self, [self] {
                self->wanted_scheduled_ = false;
                const QStringList paths = std::exchange(self->wanted_, {});
                Q_EMIT self->thumbnailsWanted(paths);
            });
        }
        // One shared icon, unnumbered, until the thumbnail arrives.
        return placeholder();
    }
    // Icons are built within a time budget per event-loop turn. The first icon built starts the
    // clock and schedules the turn's end. Once icon_turn_ms_ has elapsed, later rows get the
    // placeholder and are queued. At the next turn, each queued row still shown is signalled so
    // the view asks for it again.
    if (!icon_turn_open_) {
        icon_turn_open_ = true;
        icon_turn_.start();
        auto* self = const_cast<PhotoListModel*>(this);
        QTimer::singleShot(0, self, [self] {
            self->icon_turn_open_ = false;
            for (const QString& waiting : std::exchange(self->icons_deferred_, {})) {
                const int at = self->row_of(waiting);
                if (at >= 0) {
                    Q_EMIT self->dataChanged(self->index(at), self->index(at),
                                             {Qt::DecorationRole});
                }
            }
        });
    } else if (icon_turn_.elapsed() >= icon_turn_ms_) {
        if (!icons_deferred_.contains(path)) {
            icons_deferred_ << path;
        }
        return placeholder();
    }
    // Made when first painted and kept for the folder: only the rows the user sees cost
    // a badge, however large the folder.
    const int number = numbers_.value(path, 0);
    // The badge shows the paste number; unused photos get 0 and so no badge. Page view draws into
    // the page box at the pixel ratio.
    QPixmap badged = view_ == PhotoView::Page
                         ? numbered_page_icon(base, number, page_icon_, pixel_ratio_)
                         : numbered_icon(base, number, 1.0);
    if (blackboard_of(path)) {
        // Drawn in logical pixels: a page icon's pixel ratio already scales it.
        badged = with_blackboard_mark(badged, 1.0);
    }
    // Delivery marks go on last, at scale 1 like the blackboard mark.
    badged = with_delivery_marks(
        badged, session_.delivery_flag(path, DeliveryFlag::representative),
        session_.delivery_flag(path, DeliveryFlag::frequency), 1.0);
    const QIcon icon(badged);
    icons_.insert(path, icon);
    return icon;
}

// Starts with the path, prefixed for excluded photos. Once facts are known, the blackboard's lines
// (or a note that its fields are empty) and any blackboard warnings follow after blank lines.
QString PhotoListModel::tooltip_of(const PhotoEntry& entry) const {
    QString tip =
        entry.used ? entry.path : QStringLiteral("除外中(貼り付けません) — ") + entry.path;
    const PhotoFacts* facts = session_.facts(entry.path);
    if (!facts) {
        return tip;
    }
    if (facts->blackboard) {
        const QStringList lines = photobook_core::blackboard_lines(*facts->blackboard);
        tip += QStringLiteral("\n\n電子小黒板");
        if (!lines.isEmpty()) {
            tip += QStringLiteral(":\n") + lines.join(u'\n');
        } else {
            tip += QStringLiteral("(項目は空です)");
        }
    }
    if (!facts->blackboard_warnings.isEmpty()) {
        tip += QStringLiteral("\n\n") + facts->blackboard_warnings.join(u'\n');
    }
    return tip;
}

// Rows that cannot be resolved give an empty variant for every role.
QVariant PhotoListModel::data(const QModelIndex& index, int role) const {
    const PhotoEntry* entry = index.isValid() ? entry_at(index.row()) : nullptr;
    if (!entry) {
        return {};
    }
    // The paste order, as the book and the page view number the photos; a left-out photo
    // is not pasted and has none.
    const int number = entry->used ? numbers_.value(entry->path, 0) : 0;
    switch (role) {
        case Qt::DisplayRole:
            return label_of(*entry, number);
        case Qt::CheckStateRole:
            return entry->used ? Qt::Checked : Qt::Unchecked;
        case Qt::DecorationRole:
            // List view draws no icon, so no thumbnail is requested there.
            return view_ == PhotoView::List ? QVariant() : QVariant(icon_of(index.row()));
        case Qt::TextAlignmentRole:
            return view_ == PhotoView::List ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                            : int(Qt::AlignHCenter | Qt::AlignTop);
        case Qt::ToolTipRole:
            return tooltip_of(*entry);
        case Qt::ForegroundRole:
            return entry->used ? QVariant() : QVariant(QColor(150, 150, 150));
        // Left-out photos are struck through, using the font given to set_font.
        case Qt::FontRole: {
            if (entry->used) {
                return {};
            }
            QFont font = font_;
            font.setStrikeOut(true);
            return font;
        }
        case PATH_ROLE:
            return entry->path;
        case CAPTION_ROLE:
            return entry->caption ? QVariant(*entry->caption) : QVariant();
        case NUMBER_ROLE:
            return number;
        // Date and size stay empty until facts arrive; a negative size also shows as empty.
        case DATE_ROLE:
        case SIZE_ROLE: {
            const PhotoFacts* facts = session_.facts(entry->path);
            if (!facts) {
                return QString();
            }
            if (role == DATE_ROLE) {
                return facts->taken ? facts->taken->toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
                                    : QString();
            }
            return facts->size >= 0 ? format_size(facts->size) : QString();
        }
        default:
            return {};
    }
}

// Every valid row is draggable and checkable; no row carries a drop flag.
Qt::ItemFlags PhotoListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
           Qt::ItemIsDragEnabled;
}

// Only the check state can be set. Any value other than Qt::Checked, partially checked included,
// excludes the photo. The model emits no dataChanged here; the change goes through set_used to the
// session.
bool PhotoListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= paths_.size()) {
        return false;
    }
    const bool used = value.toInt() == Qt::Checked;
    set_used({index.row()}, used);
    return true;
}

// Rows out of range are skipped.
void PhotoListModel::set_used(const std::vector<int>& rows, bool used) {
    QStringList paths;
    for (int row : rows) {
        if (row >= 0 && row < paths_.size()) {
            paths << paths_[row];
        }
    }
    if (paths.isEmpty()) {
        return;
    }
    // The view that asked is still handling the click or key: a photo leaving the page
    // view goes at the next turn, not under its feet.
    const bool was = in_set_data_;
    in_set_data_ = true;
    session_.set_used(folder_, paths, used);
    in_set_data_ = was;
}

// Moves the rows as one block before the index-th unmoved row and returns that position, which is
// the block's first row in the new order, or -1 when no row is valid. Duplicate rows count once.
// Example: shown [a,b,c,d,e], moving {3,1} to 0 gives block [b,d], rest [a,c,e], order
// [b,d,a,c,e], and returns 0.
int PhotoListModel::move_rows(const std::vector<int>& rows, int index) {
    std::vector<int> moving;
    for (int row : rows) {
        if (row >= 0 && row < paths_.size()) {
            moving.push_back(row);
        }
    }
    std::sort(moving.begin(), moving.end());
    moving.erase(std::unique(moving.begin(), moving.end()), moving.end());
    if (moving.empty()) {
        return -1;
    }
    QStringList rest;
    QStringList block;
    std::size_t next = 0;
    for (int row = 0; row < paths_.size(); ++row) {
        if (next < moving.size() && moving[next] == row) {
            block << paths_[row];
            ++next;
        } else {
            rest << paths_[row];
        }
    }
    // An index past the end appends the block.
    index = std::clamp(index, 0, int(rest.size()));
    QStringList order = rest.mid(0, index);
    order << block << rest.mid(index);

    const PhotoList stored = session_.photos().list(folder_);
    QHash<QString, int> at;
    for (int i = 0; i < stored.size(); ++i) {
        at.insert(stored[i].path, i);
    }
    PhotoList entries;
    // Example: stored [a, x, b, c] with x left out shows [a, b, c]; the order [c, a, b] fills the
    // used slots 0, 2 and 3, giving [c, x, a, b].
    if (view_ == PhotoView::Page) {
        // The shown photos take the places of the used ones; left-out photos stay put.
        entries = stored;
        int slot = 0;
        for (const QString& path : order) {
            while (slot < entries.size() && !stored[slot].used) {
                ++slot;
            }
            if (slot < entries.size() && at.contains(path)) {
                entries[slot++] = stored[at.value(path)];
            }
        }
    } else {
        QSet<QString> placed;
        for (const QString& path : order) {
            if (at.contains(path)) {
                entries << stored[at.value(path)];
                placed.insert(path);
            }
        }
        // A photo the rows did not show is never lost: it keeps its place at the end.
        for (const PhotoEntry& e : stored) {
            if (!placed.contains(e.path)) {
                entries << e;
            }
        }
    }
    // paths_ is not changed here; the rows follow the session through on_photos_changed.
    session_.set_photo_order(folder_, entries);
    return index;
}

// Ignores a thumbnail made under the other view's key, or one for a photo no longer shown.
// Otherwise the cached icon is dropped so the next paint builds it from the new thumbnail.
void PhotoListModel::thumbnail_arrived(const QString& path, const QString& key) {
    if (key != thumb_key(path)) {
        return;
    }
    const int row = row_of(path);
    if (row < 0) {
        return;
    }
    icons_.remove(path);
    Q_EMIT dataChanged(index(row), index(row), {Qt::DecorationRole});
}

// Signals one span from the lowest to the highest affected row, so rows in between refresh too:
// rows 3 and 9 refresh 3 to 9. In list view every shown row counts, since its date and size
// appear; elsewhere only rows with a blackboard or warnings count.
void PhotoListModel::facts_arrived(const QStringList& paths) {
    int first = int(paths_.size());
    int last = -1;
    for (const QString& path : paths) {
        const int row = row_of(path);
        if (row < 0) {
            continue;
        }
        const PhotoFacts* facts = session_.facts(path);
        const bool marked = facts && (facts->blackboard || !facts->blackboard_warnings.isEmpty());
        // Outside the list view only a blackboard changes what a row shows: its mark, its
        // caption and its tooltip.
        if (view_ == PhotoView::List || marked) {
            first = std::min(first, row);
            last = std::max(last, row);
        }
        if (marked) {
            icons_.remove(path);
        }
    }
    if (last >= 0) {
        Q_EMIT dataChanged(
            index(first), index(last),
            {DATE_ROLE, SIZE_ROLE, Qt::DisplayRole, Qt::ToolTipRole, Qt::DecorationRole});
    }
}

// Changes to other folders, or changes while no folder is shown, are ignored.
void PhotoListModel::on_photos_changed(const QString& folder) {
    if (folder != folder_ || folder_.isEmpty()) {
        return;
    }
    follow_session();
}

// There are three outcomes. If the rows are the same and in the same order, numbers and labels are
// refreshed in place.
void PhotoListModel::follow_session() {
    const QStringList now = shown_paths();
    if (now == paths_) {
        index_rows();
        if (!paths_.isEmpty()) {
            Q_EMIT dataChanged(index(0), index(int(paths_.size()) - 1));
        }
        return;
    }
    const bool same_photos =
        now.size() == paths_.size() &&
        QSet<QString>(now.begin(), now.end()) == QSet<QString>(paths_.begin(), paths_.end());
    // Example: before [a, b, c], now [c, a, b]. A persistent index at row 0 held a and moves to
    // row 1; one that was invalid stays invalid.
    if (same_photos) {
        // A new order of the same photos: the selection and the current photo follow
        // them, and nothing is laid out from scratch.
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QStringList before = paths_;
        paths_ = now;
        index_rows();
        icons_.clear();
        const QModelIndexList old = persistentIndexList();
        QModelIndexList moved;
        moved.reserve(old.size());
        for (const QModelIndex& i : old) {
            const int row = i.isValid() ? row_of(before.value(i.row())) : -1;
            moved << (row >= 0 ? index(row) : QModelIndex());
        }
        changePersistentIndexList(old, moved);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return;
    }
    // Photos joined or left. During set_used the old rows are kept with fresh data, and one
    // follow_session is queued for the next turn; the flag stops a second one being queued.
    if (in_set_data_) {
        // Shown greyed until then.
        index_rows();
        if (!paths_.isEmpty()) {
            Q_EMIT dataChanged(index(0), index(int(paths_.size()) - 1));
        }
        if (!refresh_scheduled_) {
            refresh_scheduled_ = true;
            QTimer::singleShot(0, this, [this] {
                refresh_scheduled_ = false;
                follow_session();
            });
        }
        return;
    }
    // Otherwise the rows are rebuilt from scratch, and the views drop their selection and current
    // row with the reset.
    beginResetModel();
    paths_ = now;
    index_rows();
    icons_.clear();
    endResetModel();
}

}  // namespace photobook_tab
