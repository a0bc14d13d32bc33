/*
 * Path and relationship helpers for a package's relationship parts. Part names here are
 * slash-separated with no leading "/", and a part's relationships live in "_rels/<name>.rels"
 * beside it. resolve and relative convert between the target text of a relationship and a package
 * part name. list, add, remove and set_target read or change a relationships DOM in place, and
 * callers pass resolved names through Package::find to match case.
 */
#include "core/ooxml/relationships.h"

#include <algorithm>

#include "core/ooxml/xml_util.h"

namespace ooxml::rels {

namespace {

// Splits on "/" and drops empty segments, so "/xl//a.xml" and "xl/a.xml/" both give ["xl",
// "a.xml"], and "" gives none.
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            out.push_back(path.substr(start, end - start));
        }
        // end never passes size, so after the last segment start moves past size and the loop
        // ends.
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string dir_of(const std::string& part) {
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string rels_part_of(const std::string& part) {
    const std::string dir = dir_of(part);
    return dir + "_rels/" + part.substr(dir.size()) + ".rels";
}

// Example: "xl/_rels/workbook.xml.rels" qualifies because its folder ends in "/_rels/";
// "x_rels/a.rels" does not, since the folder must be "_rels/" itself or end with "/_rels/".
bool is_rels_part(const std::string& name) {
    const std::string dir = dir_of(name);
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".rels") == 0 &&
           (dir == "_rels/" || (dir.size() > 7 && dir.compare(dir.size() - 7, 7, "/_rels/") == 0));
}

// Precondition: is_rels_part holds for the name. Drops "_rels/" from the folder and ".rels" from
// the base: "xl/_rels/workbook.xml.rels" gives "xl/workbook.xml", and "_rels/.rels" gives "" for
// the package itself.
std::string source_of(const std::string& rels_part) {
    const std::string rels_dir = dir_of(rels_part);
    const std::string base = rels_part.substr(rels_dir.size());
    const std::string dir = rels_dir.substr(0, rels_dir.size() - std::string_view("_rels/").size());
    return dir + base.substr(0, base.size() - 5);
}

std::string resolve(const std::string& source_part, const std::string& target) {
    std::string path = target;
    // Anything after "#" or "?" is not part of the part name.
    const auto cut = path.find_first_of("#?");
    if (cut != std::string::npos) {
        path.resize(cut);
    }
    std::vector<std::string> segments;
    // A target starting with "/" is taken from the package root, any other from the source's
    // folder.
    if (path.empty() || path[0] != '/') {
        segments = split(dir_of(source_part));
    }
    for (const std::string& segment : split(path)) {
        // ".." above the root stays at the root, and "." is ignored. Example: from
        // "xl/worksheets/sheet1.xml", "../drawings/drawing1.xml#a" starts as [xl, worksheets],
        // pops to [xl] and ends as "xl/drawings/drawing1.xml".
        if (segment == "..") {
            if (!segments.empty()) {
                segments.pop_back();
            }
        } else if (segment != ".") {
            segments.push_back(segment);
        }
    }
    std::string out;
    for (const std::string& segment : segments) {
        out += (out.empty() ? "" : "/") + segment;
    }
    return out;
}

std::string relative(const std::string& source_part, const std::string& target_part) {
    const std::vector<std::string> from = split(dir_of(source_part));
    const std::vector<std::string> to = split(target_part);
    size_t common = 0;
    // common + 1 < to.size() keeps the target's last segment, its file name, out of the shared
    // prefix. Example: from "xl/worksheets/sheet1.xml" to "xl/drawings/drawing1.xml" only "xl" is
    // shared, giving "../drawings/drawing1.xml". Segments compare with case.
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) {
        ++common;
    }
    std::string out;
    for (size_t i = common; i < from.size(); ++i) {
        out += "../";
    }
    for (size_t i = common; i < to.size(); ++i) {
        out += to[i] + (i + 1 < to.size() ? "/" : "");
    }
    return out;
}

// The type must end in "/" followed by kind, so kind "sheet" does not match ".../worksheet", and a
// type no longer than kind never matches.
bool type_is(const std::string& type, std::string_view kind) {
    return type.size() > kind.size() &&
           type.compare(type.size() - kind.size(), kind.size(), kind.data(), kind.size()) == 0 &&
           type[type.size() - kind.size() - 1] == '/';
}

// Missing attributes read as "" in pugixml; a relationship is external only when TargetMode is
// exactly "External".
std::vector<Relationship> list(const pugi::xml_document& doc) {
    std::vector<Relationship> out;
    for (pugi::xml_node node : xml::children(xml::root(doc), "Relationship")) {
        out.push_back({node.attribute("Id").value(), node.attribute("Type").value(),
                       node.attribute("Target").value(),
                       std::string_view(node.attribute("TargetMode").value()) == "External"});
    }
    return out;
}

// Returns the first match in document order; the pointer is into all and lasts only while that
// vector is unchanged. find_type works the same way.
const Relationship* find_id(const std::vector<Relationship>& all, const std::string& id) {
    for (const Relationship& rel : all) {
        if (rel.id == id) {
            return &rel;
        }
    }
    return nullptr;
}

const Relationship* find_type(const std::vector<Relationship>& all, std::string_view kind) {
    for (const Relationship& rel : all) {
        if (type_is(rel.type, kind)) {
            return &rel;
        }
    }
    return nullptr;
}

void init(pugi::xml_document& doc) {
    doc.reset();
    doc.append_child("Relationships").append_attribute("xmlns") = NS_PACKAGE;
}

// Only ids of "rId" followed by more text count; atoll reads the leading digits, so "rId7" gives 7
// and "rIdX" gives 0. Ids of any other form are ignored, and with no relationships the result is
// 1.
long long next_id_number(const pugi::xml_document& doc) {
    long long highest = 0;
    for (pugi::xml_node node : xml::children(xml::root(doc), "Relationship")) {
        const std::string_view id(node.attribute("Id").value());
        if (id.size() > 3 && id.substr(0, 3) == "rId") {
            highest = std::max(highest, std::atoll(std::string(id.substr(3)).c_str()));
        }
    }
    return highest + 1;
}

void add_with_id(pugi::xml_document& doc, const std::string& id, std::string_view kind,
                 const std::string& target, bool external) {
    pugi::xml_node node = xml::append(xml::root(doc), "Relationship");
    node.append_attribute("Id") = id.c_str();
    // A kind containing "://" is a full type URI and is written unchanged.
    const std::string type = kind.find("://") == std::string_view::npos
                                 ? std::string(TYPE_BASE) + std::string(kind)
                                 : std::string(kind);
    node.append_attribute("Type") = type.c_str();
    node.append_attribute("Target") = target.c_str();
    if (external) {
        node.append_attribute("TargetMode") = "External";
    }
}

std::string add(pugi::xml_document& doc, std::string_view kind, const std::string& target,
                bool external) {
    // Each call rescans the document for the highest number; for many additions in a row,
    // next_id_number once plus add_with_id avoids the rescans.
    const std::string id = "rId" + std::to_string(next_id_number(doc));
    add_with_id(doc, id, kind, target, external);
    return id;
}

// Every Relationship with the id is removed, not only the first; set_target likewise changes every
// match.
void remove(pugi::xml_document& doc, const std::string& id) {
    for (pugi::xml_node node : xml::children(xml::root(doc), "Relationship")) {
        if (id == node.attribute("Id").value()) {
            node.parent().remove_child(node);
        }
    }
}

void set_target(pugi::xml_document& doc, const std::string& id, const std::string& target) {
    for (pugi::xml_node node : xml::children(xml::root(doc), "Relationship")) {
        if (id == node.attribute("Id").value()) {
            xml::set_attr(node, "Target", target.c_str());
        }
    }
}

}  // namespace ooxml::rels
