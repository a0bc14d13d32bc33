#pragma once

#include <pugixml.hpp>

#include <string>

#include "core/ooxml/worksheet.h"

namespace ooxml::drawing {

inline constexpr const char* NS_XDR =
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
inline constexpr const char* NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main";

// An empty drawing part.
void init(pugi::xml_document& doc);
// One above the highest shape id of the drawing.
int next_shape_id(const pugi::xml_document& doc);
// Appends a picture moving and sizing with its cells; rel_id names its image, embedded
// in the package or, when linked, an external file. Returns the picture's anchor element.
pugi::xml_node add_picture(pugi::xml_document& doc, int shape_id, const std::string& rel_id,
                           const TwoCellAnchor& anchor, bool linked = false);

}  // namespace ooxml::drawing
