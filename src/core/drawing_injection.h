#pragma once

#include <QString>
#include <map>
#include <vector>

#include "core/picture_placement.h"

namespace photobook_core {

QString build_drawing_xml(const std::vector<PictureAnchor>& items);
QString build_drawing_rels_xml(const std::vector<PictureAnchor>& items);
// The external link target of a photo path.
QString escape_link_target(const QString& path);
// escape_link_target in the form of the given platform: with windows_form the path is kept
// as given behind "file:///"; otherwise it becomes a file URL of the absolute path.
QString _link_target_for(const QString& path, bool windows_form);

// Writes out_path: the package at book_path with one drawing of linked pictures per sheet
// of plan (sheet name -> anchors); sheet_file_map gives each sheet's part file name.
void inject_drawings(const QString& book_path, const QString& out_path,
                     const std::map<QString, std::vector<PictureAnchor>>& plan,
                     const std::map<QString, QString>& sheet_file_map);

}  // namespace photobook_core
