/*
 * Finds or makes cell formats that equal an existing one but carry a given border, in a workbook's
 * styles part. Borders and cell formats are compared by text keys. On the first with_border call
 * every existing border and cell format is keyed by its position. border_id and cell_format then
 * look up a key and append a new element only when the key is missing. The cached positions are
 * extended as elements are appended.
 */
#include "core/ooxml/styles.h"

#include <vector>

#include "core/ooxml/xml_util.h"

namespace ooxml {

namespace {

// Schema order of the stylesheet's children, so that ensure_ordered puts a missing "borders" or
// "cellXfs" in its place.
const std::vector<std::string_view> STYLES_ORDER = {
    "numFmts",    "fonts", "fills",       "borders", "cellStyleXfs", "cellXfs",
    "cellStyles", "dxfs",  "tableStyles", "colors",  "extLst"};

std::string raw(const pugi::xml_node& node);

// Cell formats that differ only in applyBorder show the same; the key leaves it out.
std::string format_key(const pugi::xml_node& xf) {
    // The xf is copied into a scratch document, so dropping applyBorder leaves the styles DOM
    // untouched. Attribute order is part of the key, so formats that list the same attributes in
    // another order get different keys.
    pugi::xml_document copy;
    pugi::xml_node node = copy.append_copy(xf);
    node.remove_attribute("applyBorder");
    return raw(node);
}

std::string raw(const pugi::xml_node& node) {
    struct Writer : pugi::xml_writer {
        std::string out;
        void write(const void* data, size_t size) override {
            out.append(static_cast<const char*>(data), size);
        }
    } writer;
    // format_raw writes without indentation or line breaks, so equal nodes give equal text.
    node.print(writer, "", pugi::format_raw);
    return writer.out;
}

// A side's colour as the key sees it: automatic colours are "", others keep their kind.
std::string side_color(const pugi::xml_node& side) {
    pugi::xml_node color = xml::child(side, "color");
    // An absent colour, auto, and indexed 64 are all keyed as the automatic colour "".
    if (!color || color.attribute("auto").as_bool() ||
        std::string_view(color.attribute("indexed").value()) == "64") {
        return {};
    }
    if (pugi::xml_attribute rgb = color.attribute("rgb")) {
        // rgb compares ignoring case. Theme or other colours key as "?" plus their whole element
        // text, so they only equal an identical element.
        return QString::fromUtf8(rgb.value()).toUpper().toStdString();
    }
    return "?" + raw(color);
}

std::string side_key(const pugi::xml_node& side) {
    const std::string style = side.attribute("style").value();
    // Example: a thin side with rgb FF000000 gives "thin:FF000000|", and a missing or "none" side
    // gives just "|".
    return style.empty() || style == "none" ? std::string("|")
                                            : style + ":" + side_color(side) + "|";
}

std::string border_key(const pugi::xml_node& border) {
    std::string key;
    for (const char* side : {"left", "right", "top", "bottom"}) {
        pugi::xml_node node = xml::child(border, side);
        if (!node) {
            // start and end stand in for left and right. "-" names no element, so top and bottom
            // without their own element key as "|".
            node = xml::child(border, side[0] == 'l' ? "start" : side[0] == 'r' ? "end" : "-");
        }
        key += side_key(node);
    }
    pugi::xml_node diagonal = xml::child(border, "diagonal");
    // The diagonal joins the key only when it is drawn, so an undrawn diagonal does not tell
    // borders apart.
    if (diagonal &&
        (border.attribute("diagonalUp").as_bool() || border.attribute("diagonalDown").as_bool())) {
        key += "diag" + side_key(diagonal);
    }
    return key;
}

// Uses the node key's format for the four sides and never adds a diagonal, so it equals the key of
// an existing border with the same sides and no drawn diagonal. An empty color_rgb gives
// "style:|", the key of a side with an automatic colour. Example: only a thin left side in
// FF000000 gives "thin:FF000000||||".
std::string border_key(const Border& border) {
    std::string key;
    for (const BorderSide* side : {&border.left, &border.right, &border.top, &border.bottom}) {
        key +=
            side->style.isEmpty() || side->style == QLatin1String("none")
                ? std::string("|")
                : side->style.toStdString() + ":" + side->color_rgb.toUpper().toStdString() + "|";
    }
    return key;
}

// count is recomputed from the children rather than incremented, so a count that was wrong in the
// file ends up matching.
void set_count(pugi::xml_node list, std::string_view item) {
    xml::set_attr(list, "count", static_cast<long long>(xml::children(list, item).size()));
}

}  // namespace

// Only forgets the keys; they are built again on the next with_border.
void Styles::load(pugi::xml_document* doc) {
    doc_ = doc;
    borders_.clear();
    formats_.clear();
    indexed_ = false;
}

int Styles::cell_format_count() const {
    if (!doc_) {
        return 0;
    }
    // Also 0 when the stylesheet has no cellXfs.
    return static_cast<int>(xml::children(xml::child(xml::root(*doc_), "cellXfs"), "xf").size());
}

// Precondition: a loaded styles part. A border's id is its position in borders.
int Styles::border_id(const Border& border) {
    const std::string key = border_key(border);
    if (const auto it = borders_.find(key); it != borders_.end()) {
        return it->second;
    }
    pugi::xml_node borders = xml::ensure_ordered(xml::root(*doc_), "borders", STYLES_ORDER);
    pugi::xml_node node = xml::append(borders, "border");
    const std::pair<const char*, const BorderSide*> sides[] = {{"left", &border.left},
                                                               {"right", &border.right},
                                                               {"top", &border.top},
                                                               {"bottom", &border.bottom}};
    for (const auto& [name, side] : sides) {
        pugi::xml_node element = xml::append(node, name);
        if (!side->style.isEmpty() && side->style != QLatin1String("none")) {
            xml::set_attr(element, "style", side->style);
            if (!side->color_rgb.isEmpty()) {
                xml::set_attr(xml::append(element, "color"), "rgb", side->color_rgb);
            }
        }
    }
    // The empty diagonal matches the one init_styles writes.
    xml::append(node, "diagonal");
    // The new border is the last one, so with 3 borders before it, it gets id 3.
    const int id = static_cast<int>(xml::children(borders, "border").size()) - 1;
    set_count(borders, "border");
    borders_.emplace(key, id);
    return id;
}

// Precondition: xf is the last xf of its list, as with_border appends it. When an equal format
// already exists, the new copy is removed again and the older index returned, so repeated edits do
// not grow cellXfs.
int Styles::cell_format(pugi::xml_node xf) {
    const std::string key = format_key(xf);
    if (const auto it = formats_.find(key); it != formats_.end()) {
        xf.parent().remove_child(xf);
        return it->second;
    }
    pugi::xml_node list = xf.parent();
    const int id = static_cast<int>(xml::children(list, "xf").size()) - 1;
    set_count(list, "xf");
    formats_.emplace(key, id);
    return id;
}

int Styles::with_border(int xf_index, const Border& border) {
    pugi::xml_node top = xml::root(*doc_);
    pugi::xml_node cell_xfs = xml::ensure_ordered(top, "cellXfs", STYLES_ORDER);
    // xfs is taken before the new format is appended, so xf_index refers to the formats as they
    // were.
    std::vector<pugi::xml_node> xfs = xml::children(cell_xfs, "xf");
    // emplace keeps the first position for equal keys, so duplicates already in the file map to
    // their earliest copy.
    if (!indexed_) {
        int i = 0;
        for (pugi::xml_node node : xml::children(xml::child(top, "borders"), "border")) {
            borders_.emplace(border_key(node), i++);
        }
        i = 0;
        for (pugi::xml_node node : xfs) {
            formats_.emplace(format_key(node), i++);
        }
        indexed_ = true;
    }
    const int new_border = border_id(border);
    pugi::xml_node xf;
    // An out-of-range index, such as -1, starts from a format whose ids are all 0 instead of from
    // a copy.
    if (xf_index >= 0 && xf_index < static_cast<int>(xfs.size())) {
        xf = cell_xfs.append_copy(xfs[static_cast<size_t>(xf_index)]);
    } else {
        xf = xml::append(cell_xfs, "xf");
        for (const char* name : {"numFmtId", "fontId", "fillId", "borderId", "xfId"}) {
            xf.append_attribute(name) = 0;
        }
    }
    // Example: with 5 formats, xf_index 2 and a new border, format 2 is copied to position 5 with
    // the new borderId; unless an equal format already exists, 5 is returned.
    xml::set_attr(xf, "borderId", static_cast<long long>(new_border));
    xml::set_attr(xf, "applyBorder", "1");
    return cell_format(xf);
}

// Each count matches the elements written. The cellXfs format points at cellStyleXfs 0 through
// xfId, which the "Normal" style also uses.
void init_styles(pugi::xml_document& doc) {
    doc.reset();
    pugi::xml_node top = doc.append_child("styleSheet");
    top.append_attribute("xmlns") = xml::NS_MAIN;
    pugi::xml_node fonts = top.append_child("fonts");
    fonts.append_attribute("count") = 1;
    pugi::xml_node font = fonts.append_child("font");
    font.append_child("sz").append_attribute("val") = 11;
    font.append_child("name").append_attribute("val") = "Calibri";
    pugi::xml_node fills = top.append_child("fills");
    fills.append_attribute("count") = 2;
    for (const char* pattern : {"none", "gray125"}) {
        fills.append_child("fill").append_child("patternFill").append_attribute("patternType") =
            pattern;
    }
    pugi::xml_node borders = top.append_child("borders");
    borders.append_attribute("count") = 1;
    pugi::xml_node border = borders.append_child("border");
    for (const char* side : {"left", "right", "top", "bottom", "diagonal"}) {
        border.append_child(side);
    }
    for (const char* list : {"cellStyleXfs", "cellXfs"}) {
        pugi::xml_node node = top.append_child(list);
        node.append_attribute("count") = 1;
        pugi::xml_node xf = node.append_child("xf");
        for (const char* name : {"numFmtId", "fontId", "fillId", "borderId"}) {
            xf.append_attribute(name) = 0;
        }
        if (std::string_view(list) == "cellXfs") {
            xf.append_attribute("xfId") = 0;
        }
    }
    pugi::xml_node styles = top.append_child("cellStyles");
    styles.append_attribute("count") = 1;
    pugi::xml_node normal = styles.append_child("cellStyle");
    normal.append_attribute("name") = "Normal";
    normal.append_attribute("xfId") = 0;
    normal.append_attribute("builtinId") = 0;
}

}  // namespace ooxml
