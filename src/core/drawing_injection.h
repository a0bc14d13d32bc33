#pragma once

#include <QString>
#include <map>
#include <vector>

#include "core/ooxml/workbook.h"
#include "core/picture_placement.h"

namespace photobook_core {

// The external link target of a photo path.
QString escape_link_target(const QString& path);
// escape_link_target in the form of the given platform: with windows_form the absolute,
// native path follows "file:///"; otherwise it becomes a file URL of the absolute path.
QString link_target_for(const QString& path, bool windows_form);

// Adds the photos of plan (sheet name -> anchors, in photo order) to their sheets as linked
// pictures: the next save writes one drawing per sheet with photos, numbered in sheet order,
// whose pictures refer to the photo files. Throws base::Error for a sheet the workbook lacks.
void inject_drawings(ooxml::Workbook& wb,
                     const std::map<QString, std::vector<PictureAnchor>>& plan);

}  // namespace photobook_core
