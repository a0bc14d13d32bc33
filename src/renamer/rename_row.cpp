/*
 * Derives a row's on-disk name, extension and pending state from its path and edits, and builds
 * the text the list shows for it.
 */
#include "renamer/rename_row.h"

#include "base/path_text.h"
#include "renamer/pending_store.h"
#include "renamer/row_data.h"

namespace renamer {

namespace pt = base::path_text;

bool RenameRow::is_file() const {
    // An empty kind counts as a photo.
    return kind.isEmpty() || kind == QLatin1String(KIND_FILE);
}

bool RenameRow::is_dir() const {
    return kind == QLatin1String(KIND_DIR);
}

bool RenameRow::is_up() const {
    return kind == QLatin1String(KIND_UP);
}

QString RenameRow::on_disk_name() const {
    return pt::file_name(path);
}

QString RenameRow::on_disk_stem() const {
    return is_file() ? split_name(on_disk_name()).first : on_disk_name();
}

QString RenameRow::extension() const {
    return is_file() ? split_name(on_disk_name()).second : QString();
}

QString RenameRow::proposed_name() const {
    return stem + extension();
}

bool RenameRow::is_renamed() const {
    return is_file() && stem != on_disk_stem();
}

bool RenameRow::is_pending() const {
    // Unlike shows_pending, a deletion counts here: a row only marked deleted is recorded as
    // pending but drawn without the amber colour.
    return is_file() && (deleted || !move.isEmpty() || is_renamed() || dt.has_value() || ftime);
}

bool RenameRow::shows_pending() const {
    return is_file() && (is_renamed() || dt.has_value() || ftime || !move.isEmpty());
}

QString display_name(const RenameRow& row, const QString& shown_folder) {
    if (row.is_up()) {
        return QStringLiteral("..");
    }
    if (row.is_dir()) {
        QString text = u'[' + row.stem + u']';
        if (row.count != 0) {
            text += QStringLiteral("  ") + QString::number(row.count) + QStringLiteral(" 枚");
        }
        return text;
    }
    QString text = row.proposed_name();
    // The note marks a photo coming in because its move target is the folder shown, compared by
    // pending_key.
    if (!row.move.isEmpty() && !shown_folder.isEmpty() &&
        pending_key(row.move) == pending_key(shown_folder)) {
        text += QStringLiteral("  (移動予定)");
    }
    return text;
}

}  // namespace renamer
