/*
 * Tells photo files apart by their lower-cased extension and splits file names into stem and
 * extension.
 */
#include "renamer/row_data.h"

namespace renamer {

bool is_photo_name(const QString& name) {
    const QString lower = name.toLower();
    for (const char* ext : IMAGE_EXTS) {
        if (lower.endsWith(QLatin1String(ext))) {
            return true;
        }
    }
    return false;
}

std::pair<QString, QString> split_name(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) {
        return {name, QString()};
    }
    // The extension keeps its dot and only the last dot counts: "a.b.jpg" gives {"a.b", ".jpg"}.
    return {name.left(dot), name.mid(dot)};
}

}  // namespace renamer
