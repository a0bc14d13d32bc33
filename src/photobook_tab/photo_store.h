#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace photobook_tab {

// One photo of a folder's paste order.
struct PhotoEntry {
    QString path;
    bool used = true;
    // Absent: the text comes from the file name. Present and empty: no text at all.
    std::optional<QString> caption;

    bool operator==(const PhotoEntry&) const = default;
};

using PhotoList = QList<PhotoEntry>;

// Folder path -> its photos in paste order. Keys are compared as exact strings and keep
// their insertion order, which is the order a project file lists them in.
class PhotoStore {
  public:
    bool has(const QString& folder) const { return _lists.contains(folder); }
    // The folder's list; empty when the store has none.
    PhotoList list(const QString& folder) const { return _lists.value(folder); }
    // The folder's list without a copy; an empty one when the store has none. Valid until
    // the store changes.
    const PhotoList& list_ref(const QString& folder) const {
        static const PhotoList none;
        const auto it = _lists.constFind(folder);
        return it == _lists.constEnd() ? none : *it;
    }
    // The folder's list, created empty when missing.
    PhotoList& at(const QString& folder) {
        if (!_lists.contains(folder)) {
            _order << folder;
        }
        return _lists[folder];
    }
    void set(const QString& folder, const PhotoList& entries) { at(folder) = entries; }
    // The entry of path in folder, or none.
    PhotoEntry* entry(const QString& folder, const QString& path) {
        auto it = _lists.find(folder);
        if (it == _lists.end()) {
            return nullptr;
        }
        for (PhotoEntry& e : *it) {
            if (e.path == path) {
                return &e;
            }
        }
        return nullptr;
    }
    int used_count(const QString& folder) const {
        int n = 0;
        for (const PhotoEntry& e : _lists.value(folder)) {
            n += e.used ? 1 : 0;
        }
        return n;
    }
    const QStringList& folders() const { return _order; }
    void clear() {
        _order.clear();
        _lists.clear();
    }

  private:
    QStringList _order;
    QHash<QString, PhotoList> _lists;
};

}  // namespace photobook_tab
