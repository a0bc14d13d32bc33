/*
 * Reads and edits the content-types document. A part's type comes from the Override whose PartName
 * matches "/" plus the part name, else from the Default for its extension. Both matches ignore
 * case. Every edit finds its Override through override_of, so the same case-insensitive match
 * decides which entry is changed or removed.
 */
#include "core/ooxml/content_types.h"

#include <QString>

#include "core/ooxml/xml_util.h"

namespace ooxml::content_types {

namespace {

bool names_part(const pugi::xml_node& node, const std::string& part) {
    const QString name = QString::fromUtf8(node.attribute("PartName").value());
    // Case is ignored, so "/XL/Workbook.xml" matches the part "xl/workbook.xml".
    return name.compare(QString::fromStdString("/" + part), Qt::CaseInsensitive) == 0;
}

pugi::xml_node override_of(const pugi::xml_document& doc, const std::string& part) {
    for (pugi::xml_node node : xml::children(xml::root(doc), "Override")) {
        if (names_part(node, part)) {
            return node;
        }
    }
    return {};
}

}  // namespace

std::string type_of(const pugi::xml_document& doc, const std::string& part) {
    if (pugi::xml_node node = override_of(doc, part)) {
        return node.attribute("ContentType").value();
    }
    // The extension is whatever follows the last dot, compared with each Default's Extension
    // without regard to case.
    const auto dot = part.rfind('.');
    const QString extension =
        QString::fromStdString(dot == std::string::npos ? "" : part.substr(dot + 1));
    for (pugi::xml_node node : xml::children(xml::root(doc), "Default")) {
        if (extension.compare(QString::fromUtf8(node.attribute("Extension").value()),
                              Qt::CaseInsensitive) == 0) {
            return node.attribute("ContentType").value();
        }
    }
    return {};
}

void set_override(pugi::xml_document& doc, const std::string& part, const std::string& type) {
    pugi::xml_node node = override_of(doc, part);
    if (!node) {
        node = xml::append(xml::root(doc), "Override");
        node.append_attribute("PartName") = ("/" + part).c_str();
    }
    xml::set_attr(node, "ContentType", type.c_str());
}

void remove_override(pugi::xml_document& doc, const std::string& part) {
    // Loops until none match, so duplicate overrides for the part, including ones differing only
    // in case, are all removed.
    while (pugi::xml_node node = override_of(doc, part)) {
        node.parent().remove_child(node);
    }
}

void ensure_default(pugi::xml_document& doc, const std::string& extension,
                    const std::string& type) {
    const QString wanted = QString::fromStdString(extension);
    pugi::xml_node top = xml::root(doc);
    pugi::xml_node last_default;
    // An existing "PNG" default satisfies a request for "png", and its type is left as it is.
    for (pugi::xml_node node : xml::children(top, "Default")) {
        if (wanted.compare(QString::fromUtf8(node.attribute("Extension").value()),
                           Qt::CaseInsensitive) == 0) {
            return;
        }
        last_default = node;
    }
    // The new element reuses the root's prefix. It goes after the last Default, or first when
    // there is none, keeping the defaults together ahead of the overrides.
    const std::string name = xml::prefix_of(top) + "Default";
    // Defaults conventionally come before the overrides.
    pugi::xml_node node = last_default ? top.insert_child_after(name.c_str(), last_default)
                                       : top.prepend_child(name.c_str());
    node.append_attribute("Extension") = extension.c_str();
    node.append_attribute("ContentType") = type.c_str();
}

}  // namespace ooxml::content_types
