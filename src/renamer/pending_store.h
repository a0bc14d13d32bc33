#pragma once

#include <QHash>
#include <QString>
#include <list>
#include <optional>

#include "renamer/local_datetime.h"

namespace renamer {

// The pending changes of one photo, as kept across folders and saved in a project.
struct PendingEntry {
    QString path;
    QString stem;
    QString orig_stem;
    QString ext;
    bool delete_ = false;  // "delete" in a project file
    QString move;          // empty: no move
    std::optional<LocalDateTime> dt;
    bool ftime = false;
};

// The key under which a path's entry is kept: two paths name the same thing when their
// keys are equal (see base::path_text::same_path_key).
QString pending_key(const QString& path);

// Pending entries by pending key, in the order their keys were first entered; replacing
// an entry keeps its place, removing and entering again puts it at the end.
class PendingStore {
  public:
    using Item = std::pair<QString, PendingEntry>;
    using const_iterator = std::list<Item>::const_iterator;
    using iterator = std::list<Item>::iterator;

    const PendingEntry* find(const QString& key) const;
    PendingEntry* find(const QString& key);
    bool contains(const QString& key) const { return index.contains(key); }
    void put(const QString& key, const PendingEntry& entry);
    bool remove(const QString& key);
    void clear();
    int size() const { return static_cast<int>(items.size()); }
    bool empty() const { return items.empty(); }

    const_iterator begin() const { return items.begin(); }
    const_iterator end() const { return items.end(); }
    iterator begin() { return items.begin(); }
    iterator end() { return items.end(); }

  private:
    std::list<Item> items;
    QHash<QString, std::list<Item>::iterator> index;
};

}  // namespace renamer
