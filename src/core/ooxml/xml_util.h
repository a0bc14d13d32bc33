#pragma once

#include <pugixml.hpp>

#include <QString>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Helpers for reading and editing package XML. Producers differ in namespace prefixes
// ("x:worksheet" beside plain "worksheet"), so elements are matched by local name and new
// elements borrow the prefix of the element they go into.
namespace ooxml::xml {

inline constexpr const char* NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* NS_REL =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string_view local_name(const char* qualified);
bool is(const pugi::xml_node& node, std::string_view local);

pugi::xml_node child(const pugi::xml_node& parent, std::string_view local);
std::vector<pugi::xml_node> children(const pugi::xml_node& parent, std::string_view local);
// The document's root element.
pugi::xml_node root(const pugi::xml_document& doc);

// "x:" for <x:worksheet>, "" for <worksheet>.
std::string prefix_of(const pugi::xml_node& node);
// A new child named like its parent's namespace, appended.
pugi::xml_node append(pugi::xml_node parent, std::string_view local);
// A new child placed where the element order lists it among the parent's children: after
// every child that the order puts before it. Children the order does not know keep their
// place.
pugi::xml_node insert_ordered(pugi::xml_node parent, std::string_view local,
                              const std::vector<std::string_view>& order);
// The existing child, or a new one placed by insert_ordered.
pugi::xml_node ensure_ordered(pugi::xml_node parent, std::string_view local,
                              const std::vector<std::string_view>& order);

// A relationship id attribute ("r:id", or "r:embed" with local = "embed") in any prefix.
pugi::xml_attribute rel_attribute(const pugi::xml_node& node, std::string_view local = "id");
// The prefix ("r") bound to the relationships namespace on the root, declared if missing.
std::string rel_prefix(pugi::xml_document& doc);

QString text(const pugi::xml_node& node);
QString attr(const pugi::xml_node& node, const char* name);
void set_attr(pugi::xml_node node, const char* name, const QString& value);
void set_attr(pugi::xml_node node, const char* name, const char* value);
void set_attr(pugi::xml_node node, const char* name, long long value);

// Cell text as stored: "_x000D_" escapes decoded.
QString decode_escapes(const QString& stored);
// Characters XML 1.0 cannot carry, and text that would read as an escape, escaped.
QString encode_escapes(const QString& text);

// Parses package XML; whitespace-only text in an element of its own (<t> </t>) is kept.
// Throws base::Error naming the part on malformed XML.
void parse(pugi::xml_document& doc, const QByteArray& data, const QString& part);
QByteArray serialize(pugi::xml_document& doc);
// One node and what it holds, written as serialize writes it inside its part.
QByteArray serialize_node(pugi::xml_node node);

}  // namespace ooxml::xml
