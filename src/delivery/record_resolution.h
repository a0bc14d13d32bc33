#pragma once

#include <QString>
#include <optional>

#include "core/blackboard.h"
#include "delivery/delivery_types.h"

namespace delivery {

// The caption the book prints for the photo when file-name texts are on (the user's
// caption, else the one made from the file name; a photo named like the subtitle prints
// none and is titled with the subtitle), as the default 写真タイトル.
QString default_title(const SourceRow& row, const SourcePhoto& photo);

// The record's classes, title, spot, flags and 施工管理値 (the blackboard's measurements)
// for one photo, in layers: the photo's
// electronic blackboard fills what it holds, the row's classes (and the default title)
// fill what it leaves empty, and what the user typed for the photo wins over both. Dates,
// names and numbers are not set here.
PhotoRecord resolve_record(const SourceRow& row, const SourcePhoto& photo);

// A typed date as CCYY-MM-DD ("2026-7-4", "2026/07/04" and "2026.7.4" are understood);
// nothing when it is no real date.
std::optional<QString> normalize_date(const QString& typed);

}  // namespace delivery
