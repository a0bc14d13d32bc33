// Thumbnails of the shown photos: loaders on worker threads, caches and badges.
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidgetItem>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>

#include "photobook_tab/build_worker.h"
#include "photobook_tab/item_roles.h"
#include "photobook_tab/photo_grid.h"
#include "photobook_tab/photobook_tab.h"
#include "photobook_tab/thumb_loader.h"

namespace photobook_tab {

QString PhotobookTab::_thumb_key(const QString& path) const {
    return (_view_mode == QLatin1String(VIEW_PAGE) ? QStringLiteral("p|") : QStringLiteral("t|")) +
           path;
}

void PhotobookTab::_start_thumbs(const QStringList& paths) {
    // Stopped loaders are never waited for: that would freeze the window right after a
    // folder switch. Each one ends after at most one more photo.
    for (ThumbLoader* loader : _loaders) {
        loader->stop();
    }
    if (paths.isEmpty()) {
        if (_loaders.empty()) {
            _hide_progress();
        }
        return;
    }
    const bool big = _view_mode == QLatin1String(VIEW_PAGE);
    _thumb_done = 0;
    _thumb_total = int(paths.size());
    _show_progress(QStringLiteral("写真を読み込んでいます..."), int(paths.size()));
    auto* loader = big ? new ThumbLoader(paths, PAGE_THUMB_W, PAGE_THUMB_H, this)
                       : new ThumbLoader(paths, THUMB_W, THUMB_H, this);
    connect(loader, &ThumbLoader::loaded, this,
            [this, big](const QString& path, const QImage& image) { _on_thumb(path, image, big); });
    connect(loader, &QThread::finished, this, [this, loader] { _drop_loader(loader); });
    _loaders.push_back(loader);
    loader->start();
}

namespace {

// How long one event-loop turn may spend placing thumbnails; the window must be able to
// repaint and answer keys well within 50 ms.
constexpr qint64 PLACE_BUDGET_MS = 12;

}  // namespace

void PhotobookTab::_on_thumb(const QString& path, const QImage& image, bool to_page) {
    // Loaded thumbnails arrive in bursts (a queued signal each, all handled in one turn):
    // placing them right away would stack a burst's badge painting into one long stall.
    _arrived.push_back({path, image, to_page});
    if (!_placing_scheduled) {
        _placing_scheduled = true;
        QTimer::singleShot(0, this, &PhotobookTab::_place_arrived_thumbs);
    }
}

void PhotobookTab::_place_arrived_thumbs() {
    _placing_scheduled = false;
    QElapsedTimer clock;
    clock.start();
    std::size_t done = 0;
    while (done < _arrived.size() && (done == 0 || clock.elapsed() < PLACE_BUDGET_MS)) {
        const ArrivedThumb arrived = std::move(_arrived[done]);
        ++done;
        _place_thumb(arrived.path, arrived.image, arrived.to_page);
    }
    _arrived.erase(_arrived.begin(), _arrived.begin() + std::ptrdiff_t(done));
    if (!_arrived.empty()) {
        _placing_scheduled = true;
        QTimer::singleShot(0, this, &PhotobookTab::_place_arrived_thumbs);
    }
}

void PhotobookTab::_place_thumb(const QString& path, const QImage& image, bool to_page) {
    _thumbs.insert((to_page ? QStringLiteral("p|") : QStringLiteral("t|")) + path,
                   QPixmap::fromImage(image));
    ++_thumb_done;
    if (_thumb_total != 0) {
        _set_progress_value(std::min(_thumb_done, _thumb_total));
    }
    if (to_page != (_view_mode == QLatin1String(VIEW_PAGE))) {
        return;
    }
    if (QListWidgetItem* item = _grid_item(path)) {
        _apply_icon(item, grid_->row(item) + 1);
    }
}

void PhotobookTab::_set_progress_value(int value) {
    // A progress bar repaints itself at once for each new value it shows; with thumbnails
    // arriving every few milliseconds that held the window up for tens of milliseconds at a
    // time. The new value is painted with the window's next regular update instead.
    progress_bar_->setUpdatesEnabled(false);
    progress_bar_->setValue(value);
    progress_bar_->setUpdatesEnabled(true);
}

void PhotobookTab::_drop_loader(ThumbLoader* loader) {
    _loaders.erase(std::remove(_loaders.begin(), _loaders.end(), loader), _loaders.end());
    loader->deleteLater();
    if (_loaders.empty()) {
        _hide_progress();
    }
}

const QPixmap& PhotobookTab::_placeholder_pixmap() {
    if (_placeholder.isNull()) {
        _placeholder = make_placeholder_pixmap();
    }
    return _placeholder;
}

double PhotobookTab::_icon_scale(const QPixmap& base) const {
    if (_view_mode != QLatin1String(VIEW_PAGE)) {
        return 1.0;
    }
    // The icon is drawn fitted into the page-view box. Its canvas has the box's shape
    // whatever the picture's (see numbered_icon), so portrait and landscape pictures shrink by
    // the same factor and their badges, grown by it, come out the same size on screen.
    const QSize shown = grid_->page_icon_size();
    if (base.width() <= 0 || base.height() <= 0 || shown.width() <= 0 || shown.height() <= 0) {
        return 1.0;
    }
    const QSize canvas =
        QSize(THUMB_W, THUMB_H).scaled(base.size(), Qt::KeepAspectRatioByExpanding);
    return std::max(double(canvas.width()) / double(shown.width()),
                    double(canvas.height()) / double(shown.height()));
}

void PhotobookTab::_apply_icon(QListWidgetItem* item, int number) {
    if (_view_mode == QLatin1String(VIEW_LIST)) {
        return;
    }
    const QPixmap base = _thumbs.take_look(_thumb_key(item->data(PATH_ROLE).toString()));
    const bool blocked = grid_->blockSignals(true);
    if (base.isNull()) {
        // One shared icon, unnumbered, until the thumbnail arrives: painting a badged
        // placeholder for each of a large folder's photos held the window up.
        item->setIcon(_placeholder_icon());
    } else {
        item->setIcon(QIcon(numbered_icon(base, number, _icon_scale(base))));
    }
    grid_->blockSignals(blocked);
}

const QIcon& PhotobookTab::_placeholder_icon() {
    QPixmap base = _placeholder_pixmap();
    if (_view_mode == QLatin1String(VIEW_PAGE)) {
        // Keeps the item at its final size until its page thumbnail arrives.
        const QSize size = base.size().scaled(grid_->page_icon_size(), Qt::KeepAspectRatio);
        if (_page_placeholder.size() != size) {
            _page_placeholder = base.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            _page_placeholder_icon = QIcon(_page_placeholder);
        }
        return _page_placeholder_icon;
    }
    if (_thumb_placeholder_icon.isNull()) {
        _thumb_placeholder_icon = QIcon(base);
    }
    return _thumb_placeholder_icon;
}

}  // namespace photobook_tab
