#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>
#include <list>

namespace photobook_tab {

// Thumbnails kept for showing again, bounded by the memory their pixels take: when a new
// one does not fit, the least recently used ones go first.
class ThumbCache {
  public:
    static constexpr qint64 DEFAULT_LIMIT = 256LL * 1024 * 1024;

    explicit ThumbCache(qint64 limit_bytes = DEFAULT_LIMIT) : limit_(limit_bytes) {}

    // The pixmap, or a null one; a hit makes it the most recently used.
    QPixmap take_look(const QString& key);
    bool contains(const QString& key) const { return entries_.contains(key); }
    void insert(const QString& key, const QPixmap& pixmap);
    void clear();

    qint64 bytes() const { return bytes_; }
    qint64 limit() const { return limit_; }
    void set_limit(qint64 limit_bytes);
    int count() const { return int(entries_.size()); }

    // What a pixmap's pixels take in memory.
    static qint64 size_of(const QPixmap& pixmap);

  private:
    struct Entry {
        QPixmap pixmap;
        qint64 bytes = 0;
        std::list<QString>::iterator use;
    };

    void trim();

    qint64 limit_;
    qint64 bytes_ = 0;
    // Most recently used first.
    std::list<QString> uses_;
    QHash<QString, Entry> entries_;
};

}  // namespace photobook_tab
