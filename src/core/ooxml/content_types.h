#pragma once

#include <pugixml.hpp>

#include <string>

namespace ooxml::content_types {

inline constexpr const char* PART = "[Content_Types].xml";
inline constexpr const char* WORKSHEET =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline constexpr const char* WORKBOOK =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
inline constexpr const char* MACRO_WORKBOOK =
    "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
inline constexpr const char* SHARED_STRINGS =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
inline constexpr const char* STYLES =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
inline constexpr const char* DRAWING = "application/vnd.openxmlformats-officedocument.drawing+xml";
inline constexpr const char* RELATIONSHIPS =
    "application/vnd.openxmlformats-package.relationships+xml";

// The content type of a part: its override, else the default of its extension; "" if none.
std::string type_of(const pugi::xml_document& doc, const std::string& part);
void set_override(pugi::xml_document& doc, const std::string& part, const std::string& type);
void remove_override(pugi::xml_document& doc, const std::string& part);
// Adds a default for the extension unless one exists.
void ensure_default(pugi::xml_document& doc, const std::string& extension, const std::string& type);

}  // namespace ooxml::content_types
