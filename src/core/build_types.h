#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "core/date_format.h"

namespace photobook_core {

inline constexpr const char* IMAGE_MODE_LINK = "link";
inline constexpr const char* IMAGE_MODE_EMBED = "embed";
inline constexpr int DEFAULT_MAX_PX = 800;
inline constexpr int DEFAULT_KIND = 3;

// One photo to paste.
struct PhotoItem {
    QString path;
    // Absent: derived from the file name. Empty: an empty caption.
    std::optional<QString> caption;

    QString name() const;
};

// One sheet to build.
struct SheetJob {
    QString sheet_name;
    std::vector<PhotoItem> photos;
    int kind = DEFAULT_KIND;
    QString major;
    QString minor;
    bool with_datetime = false;
    bool with_major = true;
    bool with_minor = true;
    bool with_caption = true;
    bool strip_dup = true;
    // A photo without a caption of its own takes this field of its electronic blackboard
    // (a key of BLACKBOARD_CAPTION_FIELDS) when it has one; empty: the file name, always.
    QString caption_field;
    DateFormat date_format = DEFAULT_DATE_FORMAT;
    QString source_dir;

    // The default job of a photo folder.
    static SheetJob from_folder(const QString& folder, int kind = DEFAULT_KIND,
                                bool with_datetime = false, bool sort = true);
};

// What a build reports back.
struct BuildResult {
    QString output_path;
    // Photos pasted per built sheet, in build order.
    std::vector<std::pair<QString, int>> counts;
    QStringList warnings;
    QStringList created_sheets;
};

}  // namespace photobook_core
