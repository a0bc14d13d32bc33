/*
 * Builds SpreadsheetML drawing parts. init starts an empty wsDr root, and next_shape_id returns an
 * id above every cNvPr id already present. add_picture appends a two-cell anchor holding a picture
 * that refers to its image by relationship id. A loaded drawing may bind the namespaces under
 * other prefixes, so add_picture first resolves each namespace's prefix on the root element and
 * builds every element name from it.
 */
#include "core/ooxml/drawing.h"

#include <algorithm>

#include "core/ooxml/xml_util.h"

namespace ooxml::drawing {

namespace {

// The prefix bound to a namespace on the root element, declared under `preferred` when
// missing.
std::string ns_prefix(pugi::xml_document& doc, const char* uri, const std::string& preferred) {
    pugi::xml_node top = doc.document_element();
    for (pugi::xml_attribute a : top.attributes()) {
        const std::string_view name(a.name());
        // Matching is by namespace URI, so a binding under any prefix is reused, and a default
        // namespace declaration gives an empty prefix.
        if (std::string_view(a.value()) == uri) {
            if (name == "xmlns") {
                return {};
            }
            if (name.substr(0, 6) == "xmlns:") {
                return std::string(name.substr(6)) + ":";
            }
        }
    }
    // When the preferred prefix is already bound to another URI, numbers are appended, as in "a",
    // "a1", "a2", until a free one is found.
    std::string prefix = preferred;
    for (int i = 1; top.attribute(("xmlns:" + prefix).c_str()); ++i) {
        prefix = preferred + std::to_string(i);
    }
    top.append_attribute(("xmlns:" + prefix).c_str()) = uri;
    return prefix + ":";
}

void add_marker(pugi::xml_node parent, const std::string& xdr, const char* name, int col,
                long long col_off, int row, long long row_off) {
    // The children are written in the order col, colOff, row, rowOff, the order the drawing schema
    // expects in a marker.
    pugi::xml_node marker = parent.append_child((xdr + name).c_str());
    marker.append_child((xdr + "col").c_str()).text().set(col);
    marker.append_child((xdr + "colOff").c_str()).text().set(col_off);
    marker.append_child((xdr + "row").c_str()).text().set(row);
    marker.append_child((xdr + "rowOff").c_str()).text().set(row_off);
}

}  // namespace

void init(pugi::xml_document& doc) {
    // Any existing content of the document is discarded.
    doc.reset();
    pugi::xml_node top = doc.append_child("xdr:wsDr");
    top.append_attribute("xmlns:xdr") = NS_XDR;
    top.append_attribute("xmlns:a") = NS_A;
    top.append_attribute("xmlns:r") = xml::NS_REL;
}

int next_shape_id(const pugi::xml_document& doc) {
    // Starting at 1 makes an empty drawing return 2; a missing or non-numeric id reads as 0 and
    // does not raise the maximum.
    int highest = 1;
    // The XPath matches cNvPr under any prefix and inside any kind of shape, not only pictures.
    for (pugi::xpath_node found : doc.select_nodes("//*[local-name()='cNvPr']")) {
        highest = std::max(highest, found.node().attribute("id").as_int());
    }
    return highest + 1;
}

pugi::xml_node add_picture(pugi::xml_document& doc, int shape_id, const std::string& rel_id,
                           const TwoCellAnchor& anchor, bool linked) {
    const std::string xdr = ns_prefix(doc, NS_XDR, "xdr");
    const std::string a = ns_prefix(doc, NS_A, "a");
    const std::string r = ns_prefix(doc, xml::NS_REL, "r");
    pugi::xml_node top = doc.document_element();
    // Anchors go before a trailing extension list, if the drawing has one.
    pugi::xml_node ext_list = xml::child(top, "extLst");
    pugi::xml_node cell_anchor =
        ext_list ? top.insert_child_before((xdr + "twoCellAnchor").c_str(), ext_list)
                 : top.append_child((xdr + "twoCellAnchor").c_str());
    cell_anchor.append_attribute("editAs") = "twoCell";
    add_marker(cell_anchor, xdr, "from", anchor.from_col, anchor.from_coloff, anchor.from_row,
               anchor.from_rowoff);
    add_marker(cell_anchor, xdr, "to", anchor.to_col, anchor.to_coloff, anchor.to_row,
               anchor.to_rowoff);
    pugi::xml_node pic = cell_anchor.append_child((xdr + "pic").c_str());
    pugi::xml_node nv = pic.append_child((xdr + "nvPicPr").c_str());
    pugi::xml_node c_nv_pr = nv.append_child((xdr + "cNvPr").c_str());
    c_nv_pr.append_attribute("id") = shape_id;
    // The name is numbered one below the id, so id 2 gives "Picture 1".
    c_nv_pr.append_attribute("name") = ("Picture " + std::to_string(shape_id - 1)).c_str();
    nv.append_child((xdr + "cNvPicPr").c_str())
        .append_child((a + "picLocks").c_str())
        .append_attribute("noChangeAspect") = "1";
    pugi::xml_node fill = pic.append_child((xdr + "blipFill").c_str());
    fill.append_child((a + "blip").c_str())
        .append_attribute((r + (linked ? "link" : "embed")).c_str()) = rel_id.c_str();
    fill.append_child((a + "stretch").c_str()).append_child((a + "fillRect").c_str());
    pugi::xml_node sp_pr = pic.append_child((xdr + "spPr").c_str());
    pugi::xml_node xfrm = sp_pr.append_child((a + "xfrm").c_str());
    // The shape's transform sits at offset 0,0 and takes its size from the anchor's cx and cy.
    pugi::xml_node off = xfrm.append_child((a + "off").c_str());
    off.append_attribute("x") = 0;
    off.append_attribute("y") = 0;
    pugi::xml_node ext = xfrm.append_child((a + "ext").c_str());
    ext.append_attribute("cx") = anchor.cx;
    ext.append_attribute("cy") = anchor.cy;
    pugi::xml_node geometry = sp_pr.append_child((a + "prstGeom").c_str());
    geometry.append_attribute("prst") = "rect";
    geometry.append_child((a + "avLst").c_str());
    // clientData is appended last, after the picture, as the anchor's closing element.
    cell_anchor.append_child((xdr + "clientData").c_str());
    return cell_anchor;
}

}  // namespace ooxml::drawing
