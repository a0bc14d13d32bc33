#include "renamer/row_data.h"

#include <QListWidgetItem>

#include "base/path_text.h"

namespace renamer {

namespace path_text = base::path_text;

bool is_photo_name(const QString& name) {
    const QString lower = name.toLower();
    for (const char* ext : IMAGE_EXTS) {
        if (lower.endsWith(QLatin1String(ext))) {
            return true;
        }
    }
    return false;
}

QString row_kind(const QListWidgetItem* item) {
    return item ? item->data(KIND_ROLE).toString() : QString();
}

bool is_file_row(const QListWidgetItem* item) {
    if (!item) {
        return false;
    }
    const QString kind = row_kind(item);
    return kind.isEmpty() || kind == QLatin1String(KIND_FILE);
}

bool is_dir_row(const QListWidgetItem* item) {
    return row_kind(item) == QLatin1String(KIND_DIR);
}

bool is_up_row(const QListWidgetItem* item) {
    return row_kind(item) == QLatin1String(KIND_UP);
}

QString row_path(const QListWidgetItem* item) {
    return item ? item->data(PATH_ROLE).toString() : QString();
}

QString on_disk_name(const QListWidgetItem* item) {
    return path_text::file_name(row_path(item));
}

std::pair<QString, QString> split_name(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) {
        return {name, QString()};
    }
    return {name.left(dot), name.mid(dot)};
}

QString on_disk_stem(const QListWidgetItem* item) {
    if (!is_file_row(item)) {
        return on_disk_name(item);
    }
    return split_name(on_disk_name(item)).first;
}

QString row_extension(const QListWidgetItem* item) {
    if (!is_file_row(item)) {
        return QString();
    }
    return split_name(on_disk_name(item)).second;
}

QString proposed_stem(const QListWidgetItem* item) {
    return item ? item->data(STEM_ROLE).toString() : QString();
}

QString proposed_name(const QListWidgetItem* item) {
    return proposed_stem(item) + row_extension(item);
}

QString move_target(const QListWidgetItem* item) {
    return item ? item->data(MOVE_ROLE).toString() : QString();
}

bool is_deleted(const QListWidgetItem* item) {
    return item && item->data(DELETE_ROLE).toBool();
}

bool is_marked(const QListWidgetItem* item) {
    return item && item->data(MARK_ROLE).toBool();
}

bool has_pending_dt(const QListWidgetItem* item) {
    return item && item->data(DT_ROLE).canConvert<LocalDateTime>() &&
           item->data(DT_ROLE).value<LocalDateTime>().isValid();
}

bool has_ftime(const QListWidgetItem* item) {
    return item && item->data(FTIME_ROLE).toBool();
}

bool is_renamed(const QListWidgetItem* item) {
    return is_file_row(item) && proposed_stem(item) != on_disk_stem(item);
}

bool is_pending(const QListWidgetItem* item) {
    return is_file_row(item) && (is_deleted(item) || !move_target(item).isEmpty() ||
                                 is_renamed(item) || has_pending_dt(item) || has_ftime(item));
}

bool is_active(const QListWidgetItem* item) {
    return is_file_row(item) && !item->isHidden();
}

}  // namespace renamer
