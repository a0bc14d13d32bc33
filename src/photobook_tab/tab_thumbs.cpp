// Thumbnails of the shown photos: loaders on worker threads feeding the cache the grid's
// icons are drawn from.
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>

#include "photobook_tab/photo_grid.h"
#include "photobook_tab/photo_list_model.h"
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
    _requested.clear();
    if (paths.isEmpty()) {
        if (_loaders.empty()) {
            _hide_progress();
        }
        return;
    }
    const bool big = _view_mode == QLatin1String(VIEW_PAGE);
    for (const QString& path : paths) {
        _requested.insert(_thumb_key(path));
    }
    _thumb_done = 0;
    _thumb_total = int(paths.size());
    _show_progress(QStringLiteral("写真を読み込んでいます..."), int(paths.size()));
    _start_loader(paths, big);
}

namespace {

// How long one event-loop turn may spend placing thumbnails; the window must be able to
// repaint and answer keys well within 50 ms.
constexpr qint64 PLACE_BUDGET_MS = 12;

}  // namespace

void PhotobookTab::_on_thumbnails_wanted(const QStringList& paths) {
    if (_view_mode == QLatin1String(VIEW_LIST) || _closing) {
        return;
    }
    QStringList missing;
    for (const QString& path : paths) {
        const QString key = _thumb_key(path);
        if (_photo_model->row_of(path) >= 0 && !_thumbs.contains(key) &&
            !_requested.contains(key)) {
            missing << path;
            _requested.insert(key);
        }
    }
    if (missing.isEmpty()) {
        return;
    }
    // Only the rows on screen ask, so this loader is small; it runs beside the folder's own.
    const bool big = _view_mode == QLatin1String(VIEW_PAGE);
    _start_loader(missing, big);
}

void PhotobookTab::_on_thumb(const QString& path, const QImage& image, bool to_page) {
    // Loaded thumbnails arrive in bursts (a queued signal each, all handled in one turn):
    // each costs a conversion to a pixmap, so a burst is spread over several turns.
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
        ArrivedThumb arrived = std::move(_arrived[done]);
        ++done;
        _place_thumb(arrived.path, std::move(arrived.image), arrived.to_page);
    }
    _arrived.erase(_arrived.begin(), _arrived.begin() + std::ptrdiff_t(done));
    if (!_arrived.empty()) {
        _placing_scheduled = true;
        QTimer::singleShot(0, this, &PhotobookTab::_place_arrived_thumbs);
    }
}

void PhotobookTab::_place_thumb(const QString& path, QImage image, bool to_page) {
    const QString key = (to_page ? QStringLiteral("p|") : QStringLiteral("t|")) + path;
    _thumbs.insert(key, QPixmap::fromImage(std::move(image)));
    _requested.remove(key);
    ++_thumb_done;
    if (_thumb_total != 0) {
        _set_progress_value(std::min(_thumb_done, _thumb_total));
    }
    // Only a row on screen paints its icon; the rest cost nothing until scrolled to.
    _photo_model->thumbnail_arrived(path, key);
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

void PhotobookTab::_start_loader(const QStringList& paths, bool big) {
    auto* loader = big ? new ThumbLoader(paths, PAGE_THUMB_W, PAGE_THUMB_H, this)
                       : new ThumbLoader(paths, THUMB_W, THUMB_H, this);
    connect(loader, &ThumbLoader::loaded, this,
            [this, big](const QString& path, const QImage& image) { _on_thumb(path, image, big); });
    connect(loader, &QThread::finished, this, [this, loader] { _drop_loader(loader); });
    _loaders.push_back(loader);
    loader->start();
}

}  // namespace photobook_tab
