/*
 * Keeps pending entries in a std::list to preserve insertion order, with a hash from key to list
 * iterator for lookup. std::list iterators stay valid when other items are added or erased, so the
 * hash never needs rebuilding. put and remove change both structures together, which keeps the
 * same keys in each.
 */
#include "renamer/pending_store.h"

#include "base/path_text.h"

namespace renamer {

QString pending_key(const QString& path) {
    return base::path_text::same_path_key(path);
}

const PendingEntry* PendingStore::find(const QString& key) const {
    const auto it = index.constFind(key);
    return it == index.constEnd() ? nullptr : &(*it)->second;
}

PendingEntry* PendingStore::find(const QString& key) {
    const auto it = index.find(key);
    return it == index.end() ? nullptr : &(*it)->second;
}

void PendingStore::put(const QString& key, const PendingEntry& entry) {
    if (PendingEntry* existing = find(key)) {
        *existing = entry;
        return;
    }
    items.emplace_back(key, entry);
    index.insert(key, std::prev(items.end()));
}

bool PendingStore::remove(const QString& key) {
    const auto it = index.find(key);
    if (it == index.end()) {
        return false;
    }
    // The list item is erased first, while *it still holds a valid list iterator, and only then is
    // the hash entry removed.
    items.erase(*it);
    index.erase(it);
    return true;
}

void PendingStore::clear() {
    items.clear();
    index.clear();
}

}  // namespace renamer
