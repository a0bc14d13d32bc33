/*
 * Keeps pixmaps by key under a byte budget, dropping the least recently used first. entries_ holds
 * each key's pixmap, its size and its node in uses_, which is ordered most recent first. take_look
 * moves a hit to the front; insert drops any old entry for the key, puts the new one in front and
 * calls trim, which removes from the back until bytes_ fits limit_.
 */
#include "photobook_tab/thumb_cache.h"

#include <algorithm>

namespace photobook_tab {

qint64 ThumbCache::size_of(const QPixmap& pixmap) {
    // Computed in qint64 so large sizes do not wrap; for example 160x120 at depth 32 is
    // 160*120*32/8 = 76,800 bytes.
    return qint64(pixmap.width()) * pixmap.height() * std::max(1, pixmap.depth()) / 8;
}

QPixmap ThumbCache::take_look(const QString& key) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) {
        return {};
    }
    uses_.splice(uses_.begin(), uses_, it->use);
    return it->pixmap;
}

void ThumbCache::insert(const QString& key, const QPixmap& pixmap) {
    if (const auto it = entries_.find(key); it != entries_.end()) {
        bytes_ -= it->bytes;
        uses_.erase(it->use);
        entries_.erase(it);
    }
    const qint64 bytes = size_of(pixmap);
    // The old entry for key is already gone, so a null or oversized pixmap leaves the key absent
    // rather than stale.
    if (pixmap.isNull() || bytes > limit_) {
        return;
    }
    uses_.push_front(key);
    entries_.insert(key, Entry{pixmap, bytes, uses_.begin()});
    bytes_ += bytes;
    trim();
}

void ThumbCache::clear() {
    entries_.clear();
    uses_.clear();
    bytes_ = 0;
}

void ThumbCache::set_limit(qint64 limit_bytes) {
    limit_ = std::max<qint64>(0, limit_bytes);
    trim();
}

void ThumbCache::trim() {
    while (bytes_ > limit_ && !uses_.empty()) {
        const QString oldest = uses_.back();
        uses_.pop_back();
        const auto it = entries_.find(oldest);
        bytes_ -= it->bytes;
        entries_.erase(it);
    }
}

}  // namespace photobook_tab
