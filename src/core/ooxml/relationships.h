#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace ooxml::rels {

inline constexpr const char* NS_PACKAGE =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* TYPE_BASE =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

struct Relationship {
    std::string id;
    std::string type;
    std::string target;
    bool external = false;
};

// The folder of a part with its trailing slash: "xl/worksheets/" for
// "xl/worksheets/sheet1.xml", "" for a part at the root.
std::string dir_of(const std::string& part);
// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; "" -> "_rels/.rels".
std::string rels_part_of(const std::string& part);
// Whether a part name is a relationships part, and the part it describes.
bool is_rels_part(const std::string& name);
std::string source_of(const std::string& rels_part);

// The part a target names, seen from the source part: "worksheets/sheet1.xml" and
// "/xl/worksheets/sheet1.xml" from xl/workbook.xml both give "xl/worksheets/sheet1.xml".
std::string resolve(const std::string& source_part, const std::string& target);
// The target text that names target_part from source_part ("../drawings/drawing1.xml").
std::string relative(const std::string& source_part, const std::string& target_part);

// Whether a relationship type is the given kind ("worksheet", "vbaProject"), whichever
// namespace flavour the producer wrote.
bool type_is(const std::string& type, std::string_view kind);

std::vector<Relationship> list(const pugi::xml_document& doc);
const Relationship* find_id(const std::vector<Relationship>& all, const std::string& id);
// The first relationship of a kind, or nullptr.
const Relationship* find_type(const std::vector<Relationship>& all, std::string_view kind);

// An empty relationships part.
void init(pugi::xml_document& doc);
// Adds a relationship of the kind (TYPE_BASE + kind unless kind is a full URI) and returns
// its new id, one above the highest "rIdN" in use.
std::string add(pugi::xml_document& doc, std::string_view kind, const std::string& target,
                bool external = false);
// The number N of the next free "rIdN", for adding many relationships in a row.
long long next_id_number(const pugi::xml_document& doc);
// Adds a relationship with the given id; see add().
void add_with_id(pugi::xml_document& doc, const std::string& id, std::string_view kind,
                 const std::string& target, bool external = false);
void remove(pugi::xml_document& doc, const std::string& id);
void set_target(pugi::xml_document& doc, const std::string& id, const std::string& target);

}  // namespace ooxml::rels
