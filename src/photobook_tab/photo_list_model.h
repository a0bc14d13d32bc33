#pragma once

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/blackboard.h"
#include "photobook_tab/delivery_flag.h"
#include "photobook_tab/photo_store.h"

namespace photobook_tab {

class PhotobookSession;
class ThumbCache;

// What the photo grid shows of a folder: every photo with its thumbnail, every photo as a
// numbered line with date and size, or only the photos to be pasted, page by page.
enum class PhotoView { Thumb, List, Page };

// The photos of the session's current folder as the grid shows them, one row per photo in
// paste order. Reads everything from the session at the moment it is asked; check changes
// and moves go to the session, and the session's change signals come back as the model's
// own (data changed, layout changed, reset), so that the grid's selection follows its
// photos.
class PhotoListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    PhotoListModel(PhotobookSession& session, ThumbCache& thumbs, QObject* parent = nullptr);

    // Shows folder (none: no rows) in view; the rows are made anew.
    void show(const QString& folder, PhotoView view);
    QString folder() const { return folder_; }
    PhotoView view() const { return view_; }
    // The picture size the grid draws page-view icons at, in device pixels per logical
    // pixel as well: page thumbnails are scaled to it once rather than on every paint.
    void set_page_icon(const QSize& size, qreal pixel_ratio);
    // The grid's font, struck out for left-out photos.
    void set_font(const QFont& font);
    // Captions derived from file names drop a doubled name part (the settings' strip_dup).
    void set_strip_dup(bool strip_dup);
    // Photos without a caption of their own and with a blackboard take this field of it
    // (empty: the file name), as the build does.
    void set_caption_field(const QString& field);
    // How long icons may be made in one event-loop turn before the rest wait for the next.
    void set_icon_turn_ms(int ms) { icon_turn_ms_ = ms; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

    QString path_at(int row) const;
    // The row showing path, or -1.
    int row_of(const QString& path) const;
    // Ticks (used) or unticks the photos of rows, in one change of the session.
    void set_used(const std::vector<int>& rows, bool used);
    // Turns a delivery flag of the photos of rows on, or off when the first has it.
    void toggle_delivery_flag(const std::vector<int>& rows, DeliveryFlag flag);
    // Moves the photos of rows (ascending) as one block to start at index, counted among
    // the rows left after taking them out, and stores the order in the session. In page
    // view the left-out photos keep their places in the stored order. Returns the first
    // row of the block.
    int move_rows(const std::vector<int>& rows, int index);
    // A thumbnail of path came into the cache under key; its icon is drawn anew.
    void thumbnail_arrived(const QString& path, const QString& key);
    // The session read dates and sizes of paths.
    void facts_arrived(const QStringList& paths);
    // The cache key of a photo's thumbnail in the current view.
    QString thumb_key(const QString& path) const;

  Q_SIGNALS:
    // Rows were painted without their thumbnail: it is still on its way, could not be
    // read, or the bounded cache let it go. Sent once per event-loop turn.
    void thumbnailsWanted(const QStringList& paths);

  private:
    void on_photos_changed(const QString& folder);
    void on_flags_changed(const QStringList& paths);
    // The shown paths of folder_ as the session has them now.
    QStringList shown_paths() const;
    // Brings the rows in line with the session: new data, a new order or new rows.
    void follow_session();
    void index_rows();
    const PhotoEntry* entry_at(int row) const;
    QString label_of(const PhotoEntry& entry, int number) const;
    QString tooltip_of(const PhotoEntry& entry) const;
    const photobook_core::BlackboardData* blackboard_of(const QString& path) const;
    QIcon icon_of(int row) const;
    const QIcon& placeholder() const;

    PhotobookSession& session_;
    ThumbCache& thumbs_;
    QString folder_;
    PhotoView view_ = PhotoView::Thumb;
    QStringList paths_;
    QHash<QString, int> rows_;
    // Where each photo of the folder sits in the session's list, for reading its entry.
    QHash<QString, int> entries_;
    // Each used photo's place in the paste order, from 1.
    QHash<QString, int> numbers_;
    QFont font_;
    bool strip_dup_ = false;
    QString caption_field_;
    QSize page_icon_{160, 120};
    qreal pixel_ratio_ = 1.0;
    // Badged icons made for the rows painted so far; emptied when numbers or sizes change.
    mutable QHash<QString, QIcon> icons_;
    mutable QIcon placeholder_;
    mutable QStringList wanted_;
    mutable bool wanted_scheduled_ = false;
    // Icons made in the current event-loop turn cost a scaled copy and a badge each: past
    // icon_turn_ms_ the rest wait for the next turn, so that the first paint of a page full
    // of photos does not hold the window.
    int icon_turn_ms_ = 12;
    mutable QElapsedTimer icon_turn_;
    mutable bool icon_turn_open_ = false;
    mutable QStringList icons_deferred_;
    // A check change is being handled: rows that leave the view go at the next turn.
    bool in_set_data_ = false;
    bool refresh_scheduled_ = false;
};

}  // namespace photobook_tab
