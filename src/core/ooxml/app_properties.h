#pragma once

#include <pugixml.hpp>

#include <QString>
#include <vector>

namespace ooxml::app_properties {

// Brings the worksheet titles of docProps/app.xml in line with the workbook's sheets.
// Returns false, changing nothing, when the part lists no titles.
bool set_sheet_titles(pugi::xml_document& doc, const std::vector<QString>& names);

}  // namespace ooxml::app_properties
