/*
 * Reads and edits one worksheet's XML through the WorksheetData that a Worksheet handle points at.
 * Lookups go through a row and cell index that build_index creates once, and through
 * shared-formula, merge and row-break caches that are also filled on first use. Every edit calls
 * edit() on the package part before changing the DOM; cell_for_edit then creates missing rows and
 * cells in numeric order with their inherited style. finish_rows hands a block of rows to the
 * package's spill file and keeps one placeholder entry for them, and any later read or write of
 * those rows throws. New merges wait in unwritten_merges until write_merges runs, and pictures
 * wait in the sheet's list for the save.
 */
#include "core/ooxml/worksheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/error.h"
#include "core/ooxml/workbook.h"
#include "core/ooxml/workbook_data.h"
#include "core/ooxml/xml_util.h"

namespace ooxml {

// Passed to xml::ensure_ordered when a missing child such as sheetData, mergeCells, rowBreaks or
// sheetViews is created, so that the new element lands at its place among the existing children.
const std::vector<std::string_view> WORKSHEET_ORDER = {"sheetPr",
                                                       "dimension",
                                                       "sheetViews",
                                                       "sheetFormatPr",
                                                       "cols",
                                                       "sheetData",
                                                       "sheetCalcPr",
                                                       "sheetProtection",
                                                       "protectedRanges",
                                                       "scenarios",
                                                       "autoFilter",
                                                       "sortState",
                                                       "dataConsolidate",
                                                       "customSheetViews",
                                                       "mergeCells",
                                                       "phoneticPr",
                                                       "conditionalFormatting",
                                                       "dataValidations",
                                                       "hyperlinks",
                                                       "printOptions",
                                                       "pageMargins",
                                                       "pageSetup",
                                                       "headerFooter",
                                                       "rowBreaks",
                                                       "colBreaks",
                                                       "customProperties",
                                                       "cellWatches",
                                                       "ignoredErrors",
                                                       "smartTags",
                                                       "drawing",
                                                       "legacyDrawing",
                                                       "legacyDrawingHF",
                                                       "drawingHF",
                                                       "picture",
                                                       "oleObjects",
                                                       "controls",
                                                       "webPublishItems",
                                                       "tableParts",
                                                       "extLst"};

namespace {

// A sheet's print area is the definedName with this name whose localSheetId equals the sheet's
// 0-based index in the workbook; one without localSheetId is not matched here.
const char* const PRINT_AREA = "_xlnm.Print_Area";

// std::to_chars with no format gives the shortest text that reads back as the same double, e.g.
// 0.1 gives "0.1", 409.5 gives "409.5" and 1e20 gives "1e+20".
std::string number_text(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// These overloads let insert_numbered take both the row map (RowEntry values) and a row's cell map
// (plain nodes) as its sibling index.
pugi::xml_node node_of(const RowEntry& entry) {
    return entry.node;
}
pugi::xml_node node_of(const pugi::xml_node& node) {
    return node;
}

// Positions a new element among siblings that carry increasing numbers.
template <typename Map>
pugi::xml_node insert_numbered(pugi::xml_node parent, Map& map, int number, const char* local) {
    // The first numbered sibling above the new number, if any, gets the new element in front of
    // it. With cells {1, 3, 5}, inserting 4 goes before column 5's element and inserting 6 goes
    // after it. In the row map a finished-rows placeholder counts as a sibling under its key.
    const auto next = map.upper_bound(number);
    // The new element takes the parent's namespace prefix, so a prefixed worksheet gets prefixed
    // rows and cells.
    const std::string name = xml::prefix_of(parent) + local;
    if (next != map.end()) {
        return parent.insert_child_before(name.c_str(), node_of(next->second));
    }
    // After the last numbered sibling, so that trailing elements (extLst) stay last.
    if (!map.empty()) {
        return parent.insert_child_after(name.c_str(), node_of(map.rbegin()->second));
    }
    // With no numbered siblings the element becomes the first child, ahead of anything else the
    // parent holds.
    return parent.prepend_child(name.c_str());
}

}  // namespace

// Every change in this file calls this before it touches the DOM, so the package rewrites the part
// instead of keeping its original bytes; many callers use it only for that and ignore the returned
// document.
pugi::xml_document& WorksheetData::edit() {
    return book->package.edit(part);
}

// Appends the pending merges to mergeCells and sets count. merge_elements already holds the
// elements read by merged_ranges (add_merged_range reads them before queuing), so 3 existing
// elements and 2 pending ones give count 5.
void WorksheetData::write_merges() {
    if (unwritten_merges.empty()) {
        return;
    }
    edit();
    pugi::xml_node element = xml::ensure_ordered(root(), "mergeCells", WORKSHEET_ORDER);
    for (const CellRange& range : unwritten_merges) {
        QString ref = range_ref_text(range);
        // A one-cell range prints as "B2"; the mergeCell is written as "B2:B2".
        if (!ref.contains(u':')) {
            ref += u':' + ref;
        }
        xml::set_attr(xml::append(element, "mergeCell"), "ref", ref);
    }
    merge_elements += static_cast<long long>(unwritten_merges.size());
    xml::set_attr(element, "count", merge_elements);
    unwritten_merges.clear();
}

// Walks sheetData once. A row with no usable r takes the previous row's number plus one (rows r=5,
// none, none become 5, 6, 7), and a cell whose r does not parse takes the column after the
// previous cell; both numbers are written back. A repeated row number makes the later row element
// the entry's node, with the cells of both recorded; a repeated column keeps the later cell.
void WorksheetData::build_index() {
    if (indexed) {
        return;
    }
    rows.clear();
    int last_row = 0;
    for (pugi::xml_node row : xml::children(xml::child(root(), "sheetData"), "row")) {
        int r = row.attribute("r").as_int();
        if (r <= 0) {
            r = last_row + 1;
            // Later insertions rely on every row carrying its number.
            xml::set_attr(row, "r", static_cast<long long>(r));
        }
        last_row = r;
        RowEntry& entry = rows[r];
        entry.node = row;
        int last_col = 0;
        for (pugi::xml_node c : xml::children(row, "c")) {
            const auto ref = parse_cell_ref(xml::attr(c, "r"));
            const int col = ref ? ref->col : last_col + 1;
            if (!ref) {
                xml::set_attr(c, "r", cell_ref_text(r, col));
            }
            last_col = col;
            entry.cells[col] = c;
        }
    }
    indexed = true;
}

namespace {

base::Error finished_row_error(int row) {
    return base::Error(QStringLiteral("書き出し済みの行は読み書きできません: %1 行目").arg(row));
}

// The row's entry, or nullptr when the sheet holds no such row. Throws for a finished row.
RowEntry* live_row(WorksheetData* data, int row) {
    // upper_bound and one step back find the entry at or below the row. An entry keyed 10 with
    // finished_through 20 stands for rows 10 to 20, so asking for row 15 throws; a live entry has
    // finished_through 0 and never throws. A lower key that is live means the row is absent.
    data->build_index();
    auto it = data->rows.upper_bound(row);
    if (it == data->rows.begin()) {
        return nullptr;
    }
    --it;
    if (it->second.finished_through >= row) {
        throw finished_row_error(row);
    }
    return it->first == row ? &it->second : nullptr;
}

// A null node for an absent row or cell, so callers can test the result; finished rows throw
// through live_row.
pugi::xml_node find_cell(WorksheetData* data, int row, int col) {
    const RowEntry* entry = live_row(data, row);
    if (!entry) {
        return {};
    }
    const auto c = entry->cells.find(col);
    return c == entry->cells.end() ? pugi::xml_node() : c->second;
}

// The style a new cell takes on: its row's, else its column's, as spreadsheet
// applications show an empty cell.
int inherited_style(WorksheetData* data, const RowEntry& row, int col) {
    // The row's s counts only when customFormat is set on it. Otherwise the first col definition
    // whose min..max holds the column wins: with min=2 max=4 s=7, column 3 gets 7. Style 0 means
    // the default format.
    if (row.node.attribute("customFormat").as_bool()) {
        return row.node.attribute("s").as_int();
    }
    for (pugi::xml_node def : xml::children(xml::child(data->root(), "cols"), "col")) {
        if (def.attribute("min").as_int() <= col && col <= def.attribute("max").as_int()) {
            return def.attribute("s").as_int();
        }
    }
    return 0;
}

// Rows outside 1..MAX_ROW are refused. live_row throws for a row inside a finished block, so no
// row element is ever created among spilled rows; otherwise a missing row is inserted in number
// order and indexed.
RowEntry& row_entry(WorksheetData* data, int row) {
    if (row < 1 || row > MAX_ROW) {
        throw base::Error(QStringLiteral("行番号が範囲外です: %1").arg(row));
    }
    if (RowEntry* entry = live_row(data, row)) {
        return *entry;
    }
    pugi::xml_node sheet_data = xml::ensure_ordered(data->root(), "sheetData", WORKSHEET_ORDER);
    pugi::xml_node node = insert_numbered(sheet_data, data->rows, row, "row");
    xml::set_attr(node, "r", static_cast<long long>(row));
    RowEntry& entry = data->rows[row];
    entry.node = node;
    return entry;
}

// The column is checked before the part is marked edited and before the row is created, so an
// out-of-range column leaves the sheet untouched. An existing cell is returned as it is, keeping
// its content and style.
pugi::xml_node cell_for_edit(WorksheetData* data, int row, int col) {
    if (col < 1 || col > MAX_COL) {
        throw base::Error(QStringLiteral("列番号が範囲外です: %1").arg(col));
    }
    data->edit();
    RowEntry& entry = row_entry(data, row);
    const auto it = entry.cells.find(col);
    if (it != entry.cells.end()) {
        return it->second;
    }
    // The span hint would no longer cover the row's cells.
    entry.node.remove_attribute("spans");
    pugi::xml_node c = insert_numbered(entry.node, entry.cells, col, "c");
    // The new cell gets its own r and, when non-zero, the style it would have shown while empty,
    // so writing a value keeps the look of the row or column.
    xml::set_attr(c, "r", cell_ref_text(row, col));
    if (const int style = inherited_style(data, entry, col); style != 0) {
        xml::set_attr(c, "s", static_cast<long long>(style));
    }
    entry.cells[col] = c;
    return c;
}

// Records every group anchor once: an f with t="shared", a ref and non-empty text, keyed by its
// si, with the anchor's row and column. Only rows in the index are seen; finish_rows refuses to
// spill rows that hold shared formulas, so the anchors stay among them.
void index_shared_formulas(WorksheetData* data) {
    if (data->formulas_indexed) {
        return;
    }
    data->build_index();
    for (const auto& [r, entry] : data->rows) {
        for (const auto& [c, cell] : entry.cells) {
            pugi::xml_node f = xml::child(cell, "f");
            if (f && std::string_view(f.attribute("t").value()) == "shared" && f.attribute("ref") &&
                *f.child_value()) {
                data->shared_formulas[f.attribute("si").value()] = {xml::text(f), {r, c}};
            }
        }
    }
    data->formulas_indexed = true;
}

// The formula a member of a shared formula group stands for: the anchor's formula moved
// from the anchor to the member.
QString shared_formula_at(WorksheetData* data, const std::string& group, int row, int col) {
    index_shared_formulas(data);
    const auto it = data->shared_formulas.find(group);
    if (it == data->shared_formulas.end()) {
        return {};
    }
    const WorksheetData::SharedFormula& shared = it->second;
    return shift_formula_refs(shared.text, row - shared.anchor.row, col - shared.anchor.col);
}

// The cells of a shared formula group derive their formula from the group's anchor; when
// the anchor is overwritten they keep their formulas, each written out in full.
void release_shared_group(WorksheetData* data, const std::string& group) {
    index_shared_formulas(data);
    for (const auto& [r, entry] : data->rows) {
        for (const auto& [c, cell] : entry.cells) {
            pugi::xml_node f = xml::child(cell, "f");
            if (!f || std::string_view(f.attribute("t").value()) != "shared" ||
                group != f.attribute("si").value() || f.attribute("ref")) {
                continue;
            }
            const QString text = shared_formula_at(data, group, r, c);
            if (text.isEmpty()) {
                f.parent().remove_child(f);
                continue;
            }
            f.remove_attribute("t");
            f.remove_attribute("si");
            f.text().set(text.toUtf8().constData());
        }
    }
    data->shared_formulas.erase(group);
}

// Removes every f, v and is child and the t attribute but keeps the c element and its s, so a
// cleared cell keeps its style and is still found by find_cell, cells_in and max_row.
void clear_content(WorksheetData* data, pugi::xml_node c) {
    pugi::xml_node f = xml::child(c, "f");
    // Releasing runs before the anchor's f is removed below: when the index is built lazily inside
    // release_shared_group it still finds the anchor in the DOM.
    if (f && std::string_view(f.attribute("t").value()) == "shared" && f.attribute("ref")) {
        release_shared_group(data, f.attribute("si").value());
    }
    for (const char* name : {"f", "v", "is"}) {
        while (pugi::xml_node node = xml::child(c, name)) {
            c.remove_child(node);
        }
    }
    c.remove_attribute("t");
}

// <f>, <v> and <is> go before a cell's <extLst>.
pugi::xml_node add_content(pugi::xml_node c, const char* local) {
    static const std::vector<std::string_view> order = {"f", "v", "is", "extLst"};
    return xml::insert_ordered(c, local, order);
}

// A formula wins over any cached value: the cell's own f text, or for an empty shared member the
// text derived from its group. Then t decides: "s" looks up the shared-strings table (a
// non-numeric index gives an empty value), inlineStr reads the is element, a missing v gives an
// empty value, "str" and "d" give text, "b" gives true for "1" or "true", "e" an error. Any other
// type reads as a number, or as text when v is not numeric.
CellValue read_value(WorksheetData* data, const pugi::xml_node& c, int row, int col) {
    const std::string_view type(c.attribute("t").value());
    if (pugi::xml_node f = xml::child(c, "f")) {
        QString text = xml::text(f);
        if (text.isEmpty() && std::string_view(f.attribute("t").value()) == "shared") {
            text = shared_formula_at(data, f.attribute("si").value(), row, col);
        }
        if (!text.isEmpty()) {
            return Formula{text};
        }
    }
    const QString v = xml::text(xml::child(c, "v"));
    if (type == "s") {
        bool ok = false;
        const int index = v.toInt(&ok);
        return ok ? CellValue(data->book->strings.text(index)) : CellValue();
    }
    // Tested before the missing-v check because an inline string keeps its text in is, not in v.
    if (type == "inlineStr") {
        return rich_text(xml::child(c, "is"));
    }
    if (!xml::child(c, "v")) {
        return {};
    }
    if (type == "str" || type == "d") {
        return xml::decode_escapes(v);
    }
    if (type == "b") {
        return v.trimmed() == QLatin1String("1") || v.trimmed() == QLatin1String("true");
    }
    if (type == "e") {
        return CellError{v};
    }
    bool ok = false;
    const double number = v.toDouble(&ok);
    return ok ? CellValue(number) : CellValue(v);
}

// A missing attribute or one that does not parse as a number gives nullopt, as do infinite and NaN
// values.
std::optional<double> attr_double(const pugi::xml_node& node, const char* name) {
    pugi::xml_attribute a = node.attribute(name);
    if (!a) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = QString::fromUtf8(a.value()).toDouble(&ok);
    // "nan" and "inf" read as numbers; no size or position can be one.
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Bounds are inclusive: A1:B2 and B2:C3 overlap on B2, A1:B2 and C1:D2 do not.
bool overlaps(const CellRange& a, const CellRange& b) {
    return !(a.last_row < b.first_row || a.first_row > b.last_row || a.last_col < b.first_col ||
             a.first_col > b.last_col);
}

}  // namespace

QString Worksheet::name() const {
    return xml::attr(data_->sheet_element, "name");
}

Visibility Worksheet::visibility() const {
    // Any state other than hidden or veryHidden, including none, reads as visible.
    const std::string_view state(data_->sheet_element.attribute("state").value());
    return state == "hidden"       ? Visibility::Hidden
           : state == "veryHidden" ? Visibility::VeryHidden
                                   : Visibility::Visible;
}

// A missing cell reads as empty; a finished row throws.
CellValue Worksheet::cell(int row, int col) const {
    const pugi::xml_node c = find_cell(data_, row, col);
    return c ? read_value(data_, c, row, col) : CellValue();
}

// A null node has a null attribute, whose as_int is 0, so a missing cell reports style 0 rather
// than the style it would inherit.
int Worksheet::style_index(int row, int col) const {
    return find_cell(data_, row, col).attribute("s").as_int();
}

// Read once through the const handle, since the state lives behind data_. Every mergeCell counts
// towards merge_elements, including one whose ref does not parse, so the count written by
// write_merges covers all elements; only parsed ranges are kept and raise merges_last_row.
const std::vector<CellRange>& Worksheet::merged_ranges() const {
    if (!data_->merges_read) {
        for (pugi::xml_node m :
             xml::children(xml::child(data_->root(), "mergeCells"), "mergeCell")) {
            ++data_->merge_elements;
            if (const auto range = parse_range_ref(xml::attr(m, "ref"))) {
                data_->merges.push_back(*range);
                data_->merges_last_row = std::max(data_->merges_last_row, range->last_row);
            }
        }
        data_->merges_read = true;
    }
    return data_->merges;
}

// nullopt for an absent row and for a row without a usable ht; a finished row throws.
std::optional<double> Worksheet::row_height(int row) const {
    const RowEntry* entry = live_row(data_, row);
    return entry ? attr_double(entry->node, "ht") : std::nullopt;
}

std::vector<ColumnDef> Worksheet::column_defs() const {
    std::vector<ColumnDef> out;
    for (pugi::xml_node def : xml::children(xml::child(data_->root(), "cols"), "col")) {
        ColumnDef column;
        column.min = def.attribute("min").as_int();
        // A missing max means the definition covers min alone, and a max below min is raised to
        // min: min=3 with no max gives 3..3.
        column.max = std::max(column.min, def.attribute("max").as_int(column.min));
        column.width = attr_double(def, "width");
        column.hidden = def.attribute("hidden").as_bool();
        out.push_back(column);
    }
    return out;
}

// A missing sheetFormatPr is a null node, so these three readers give nullopt for it as for a
// missing attribute.
std::optional<double> Worksheet::default_col_width() const {
    return attr_double(xml::child(data_->root(), "sheetFormatPr"), "defaultColWidth");
}

std::optional<double> Worksheet::default_row_height() const {
    return attr_double(xml::child(data_->root(), "sheetFormatPr"), "defaultRowHeight");
}

std::optional<double> Worksheet::base_col_width() const {
    return attr_double(xml::child(data_->root(), "sheetFormatPr"), "baseColWidth");
}

// Calibri 11 is the answer when the package has no styles part. The Normal style's fontId picks
// the font by position, so fontId 2 reads the third font; a missing name or an unusable size keeps
// that half of the default.
std::pair<QString, double> Worksheet::standard_font() const {
    std::pair<QString, double> font{QStringLiteral("Calibri"), 11.0};
    WorkbookData* book = data_->book;
    if (book->styles_part.empty() || !book->package.has(book->styles_part)) {
        return font;
    }
    const pugi::xml_node root = book->package.xml(book->styles_part).document_element();
    // The Normal style is the first cell style format; without one, the first font.
    const pugi::xml_node normal = xml::child(xml::child(root, "cellStyleXfs"), "xf");
    const int index = normal ? normal.attribute("fontId").as_int(0) : 0;
    int i = 0;
    for (pugi::xml_node f : xml::children(xml::child(root, "fonts"), "font")) {
        if (i++ == index) {
            const QString name = xml::attr(xml::child(f, "name"), "val");
            if (!name.isEmpty()) {
                font.first = name;
            }
            if (const auto size = attr_double(xml::child(f, "sz"), "val")) {
                font.second = *size;
            }
            break;
        }
    }
    return font;
}

// The stored text is returned as written in the workbook, sheet name and dollar signs included.
std::optional<QString> Worksheet::print_area() const {
    const int index = data_->book->index_of(data_);
    for (pugi::xml_node name : xml::children(data_->book->defined_names(), "definedName")) {
        if (std::string_view(name.attribute("name").value()) == PRINT_AREA &&
            name.attribute("localSheetId") && name.attribute("localSheetId").as_int() == index) {
            return xml::text(name);
        }
    }
    return std::nullopt;
}

// Scans from the highest entry down. A row element with no cells is passed over; a finished block
// answers with the last row that held cells. With rows 1 to 10 finished holding cells up to row 8
// and an empty row 12, the result is 8. Cleared cells still count.
int Worksheet::max_row() const {
    data_->build_index();
    for (auto it = data_->rows.rbegin(); it != data_->rows.rend(); ++it) {
        if (!it->second.cells.empty()) {
            return it->first;
        }
        if (it->second.finished_cells.last_row != 0) {
            return it->second.finished_cells.last_row;
        }
    }
    return 0;
}

// Takes the highest column over live rows and finished blocks alike; an empty sheet gives 0.
int Worksheet::max_column() const {
    data_->build_index();
    int highest = 0;
    for (const auto& [r, entry] : data_->rows) {
        if (!entry.cells.empty()) {
            highest = std::max(highest, entry.cells.rbegin()->first);
        }
        highest = std::max(highest, entry.finished_cells.last_col);
    }
    return highest;
}

// The break rows in document order; add_row_break keeps them ascending.
std::vector<int> Worksheet::row_breaks() const {
    std::vector<int> out;
    for (pugi::xml_node brk : xml::children(xml::child(data_->root(), "rowBreaks"), "brk")) {
        out.push_back(brk.attribute("id").as_int());
    }
    return out;
}

// An empty string clears the cell instead of storing an empty shared string. The shared-strings
// table is created when the package has none, and the cell stores the string's index with t="s".
void Worksheet::set_text(int row, int col, const QString& text) {
    if (text.isEmpty()) {
        clear_value(row, col);
        return;
    }
    const int index = data_->book->strings_for_edit().add(text);
    pugi::xml_node c = cell_for_edit(data_, row, col);
    clear_content(data_, c);
    xml::set_attr(c, "t", "s");
    add_content(c, "v").text().set(index);
}

// clear_content has removed t, so the value is a plain number cell.
void Worksheet::set_number(int row, int col, double value) {
    if (!std::isfinite(value)) {
        // A workbook cannot hold infinities or NaN; this is what a spreadsheet shows for them.
        set_value(row, col, CellError{QStringLiteral("#NUM!")});
        return;
    }
    pugi::xml_node c = cell_for_edit(data_, row, col);
    clear_content(data_, c);
    add_content(c, "v").text().set(number_text(value).c_str());
}

// Text goes through set_text, so an empty string clears the cell; an empty variant clears it too.
void Worksheet::set_value(int row, int col, const CellValue& value) {
    if (std::holds_alternative<std::monostate>(value)) {
        clear_value(row, col);
    } else if (const double* number = std::get_if<double>(&value)) {
        set_number(row, col, *number);
    } else if (const QString* text = std::get_if<QString>(&value)) {
        set_text(row, col, *text);
    } else if (const bool* flag = std::get_if<bool>(&value)) {
        pugi::xml_node c = cell_for_edit(data_, row, col);
        clear_content(data_, c);
        xml::set_attr(c, "t", "b");
        add_content(c, "v").text().set(*flag ? "1" : "0");
    } else if (const Formula* formula = std::get_if<Formula>(&value)) {
        // A leading '=' is dropped, so "=A1+1" and "A1+1" store the same formula, and "=" alone
        // clears the cell.
        QString text = formula->text;
        if (text.startsWith(u'=')) {
            text.remove(0, 1);
        }
        if (text.isEmpty()) {
            clear_value(row, col);
            return;
        }
        pugi::xml_node c = cell_for_edit(data_, row, col);
        clear_content(data_, c);
        add_content(c, "f").text().set(text.toUtf8().constData());
        // No cached v is written; the flag records on the workbook that a formula was written.
        data_->book->formula_written = true;
    } else if (const CellError* error = std::get_if<CellError>(&value)) {
        pugi::xml_node c = cell_for_edit(data_, row, col);
        clear_content(data_, c);
        xml::set_attr(c, "t", "e");
        add_content(c, "v").text().set(error->code.toUtf8().constData());
    }
}

// An absent cell stays absent: no row or cell is created, and an existing cell keeps its style.
void Worksheet::clear_value(int row, int col) {
    if (pugi::xml_node c = find_cell(data_, row, col)) {
        data_->edit();
        clear_content(data_, c);
    }
}

// Style 0 on an absent cell is a no-op, so no empty cell is created just to hold the default. On
// an existing cell 0 removes s; a new cell first gets its inherited style, which the given one
// then replaces.
void Worksheet::set_style_index(int row, int col, int style) {
    if (style == 0 && !find_cell(data_, row, col)) {
        return;
    }
    pugi::xml_node c = cell_for_edit(data_, row, col);
    if (style == 0) {
        c.remove_attribute("s");
    } else {
        xml::set_attr(c, "s", static_cast<long long>(style));
    }
}

// The current index (0 for an absent cell) is turned into the index of a format that adds this
// border, and the cell takes that index.
void Worksheet::set_border(int row, int col, const Border& border) {
    Styles& styles = data_->book->styles_for_edit();
    set_style_index(row, col, styles.with_border(style_index(row, col), border));
}

// A one-cell range passes the check, since first and last may be equal.
void Worksheet::add_merged_range(const CellRange& range) {
    if (range.first_row < 1 || range.first_col < 1 || range.last_row < range.first_row ||
        range.last_col < range.first_col) {
        throw base::Error(
            QStringLiteral("結合範囲が正しくありません: %1").arg(range_ref_text(range)));
    }
    // Loads the existing ranges and merge_elements before anything is appended.
    merged_ranges();
    // Pages are added below everything the sheet has: no comparison is needed then.
    const bool below_all = range.first_row > data_->merges_last_row;
    for (const CellRange& existing : data_->merges) {
        if (below_all) {
            break;
        }
        if (existing == range) {
            return;
        }
        if (overlaps(existing, range)) {
            throw base::Error(QStringLiteral("結合範囲 %1 が %2 と重なります")
                                  .arg(range_ref_text(range), range_ref_text(existing)));
        }
    }
    data_->edit();
    data_->merges.push_back(range);
    data_->merges_last_row = std::max(data_->merges_last_row, range.last_row);
    // Kept in merges for later checks and queued for write_merges, which puts it into the XML.
    data_->unwritten_merges.push_back(range);
}

void Worksheet::set_row_height(int row, double points) {
    // Written as a negation so that NaN, for which every comparison is false, is refused too.
    if (!(points >= 0 && points <= 409.5)) {
        throw base::Error(
            QStringLiteral(
                "%1 行目の高さ %2 ポイントは設定できません（0〜409.5 ポイントまでです）。")
                .arg(QString::number(row), QString::number(points)));
    }
    data_->edit();
    // Creates the row when it is absent; a finished row throws.
    pugi::xml_node node = row_entry(data_, row).node;
    xml::set_attr(node, "ht", number_text(points).c_str());
    xml::set_attr(node, "customHeight", "1");
}

void Worksheet::set_print_area(const QString& range) {
    // Dollar signs are stripped before parsing and written back on every part, so "A1:D20" is
    // stored as the quoted sheet name, '!' and $A$1:$D$20.
    const auto parsed = parse_range_ref(QString(range).remove(u'$'));
    if (!parsed) {
        throw base::Error(QStringLiteral("印刷範囲が正しくありません: %1").arg(range));
    }
    const auto absolute = [](int row, int col) {
        return QStringLiteral("$%1$%2").arg(column_letters(col)).arg(row);
    };
    const QString text = quoted_sheet_name(name()) + u'!' +
                         absolute(parsed->first_row, parsed->first_col) + u':' +
                         absolute(parsed->last_row, parsed->last_col);
    const long long index = data_->book->index_of(data_);
    data_->book->edit_workbook();
    pugi::xml_node names =
        xml::ensure_ordered(data_->book->workbook_root(), "definedNames", WORKBOOK_ORDER);
    pugi::xml_node target;
    // When several entries match, the loop leaves the last one as the target; with none a new
    // entry is appended.
    for (pugi::xml_node node : xml::children(names, "definedName")) {
        if (std::string_view(node.attribute("name").value()) == PRINT_AREA &&
            node.attribute("localSheetId") && node.attribute("localSheetId").as_llong() == index) {
            target = node;
        }
    }
    if (!target) {
        target = xml::append(names, "definedName");
        xml::set_attr(target, "name", PRINT_AREA);
        xml::set_attr(target, "localSheetId", index);
    }
    target.text().set(text.toUtf8().constData());
}

void Worksheet::add_row_break(int row) {
    // Row MAX_ROW itself is refused, so every break has a row below it.
    if (row < 1 || row >= MAX_ROW) {
        throw base::Error(QStringLiteral("改ページの行が範囲外です: %1").arg(row));
    }
    data_->edit();
    pugi::xml_node breaks = xml::ensure_ordered(data_->root(), "rowBreaks", WORKSHEET_ORDER);
    // -1 means the existing brk elements have not been counted yet; the count and highest id are
    // taken once, on the first call.
    if (data_->break_elements < 0) {
        data_->break_elements = 0;
        for (pugi::xml_node brk : xml::children(breaks, "brk")) {
            ++data_->break_elements;
            data_->breaks_last_row = std::max(data_->breaks_last_row, brk.attribute("id").as_int());
        }
    }
    pugi::xml_node before;
    // Breaks are added page by page, each below the others: then no search is needed.
    if (row <= data_->breaks_last_row) {
        for (pugi::xml_node brk : xml::children(breaks, "brk")) {
            const int id = brk.attribute("id").as_int();
            if (id == row) {
                return;
            }
            if (id > row && !before) {
                before = brk;
            }
        }
    }
    const std::string name = xml::prefix_of(breaks) + "brk";
    pugi::xml_node brk = before ? breaks.insert_child_before(name.c_str(), before)
                                : breaks.append_child(name.c_str());
    xml::set_attr(brk, "id", static_cast<long long>(row));
    xml::set_attr(brk, "max", "16383");
    xml::set_attr(brk, "man", "1");
    data_->breaks_last_row = std::max(data_->breaks_last_row, row);
    // count and manualBreakCount both follow the element count, which includes breaks read from
    // the file.
    const long long count = ++data_->break_elements;
    xml::set_attr(breaks, "count", count);
    xml::set_attr(breaks, "manualBreakCount", count);
}

void Worksheet::set_page_break_preview(int zoom) {
    // Out-of-range zooms are pulled to the nearest bound: 500 becomes 400 and 5 becomes 10.
    zoom = std::clamp(zoom, 10, 400);
    data_->edit();
    pugi::xml_node views = xml::ensure_ordered(data_->root(), "sheetViews", WORKSHEET_ORDER);
    // Only the first sheetView is changed; one is created with workbookViewId 0 when the sheet has
    // none.
    pugi::xml_node view = xml::child(views, "sheetView");
    if (!view) {
        view = xml::append(views, "sheetView");
        xml::set_attr(view, "workbookViewId", "0");
    }
    xml::set_attr(view, "view", "pageBreakPreview");
    // zoomScale is the zoom of the view now shown; the others are remembered for when the
    // user switches to the normal view or back to page break preview.
    for (const char* name : {"zoomScale", "zoomScaleNormal", "zoomScaleSheetLayoutView"}) {
        xml::set_attr(view, name, static_cast<long long>(zoom));
    }
}

void Worksheet::set_visibility(Visibility visibility) {
    // The state lives on the sheet element in the workbook part, so that part is the one marked as
    // edited.
    data_->book->edit_workbook();
    pugi::xml_node sheet = data_->sheet_element;
    if (visibility == Visibility::Visible) {
        sheet.remove_attribute("state");
    } else {
        xml::set_attr(sheet, "state", visibility == Visibility::Hidden ? "hidden" : "veryHidden");
    }
}

void Worksheet::add_picture(const QByteArray& data, const QString& extension,
                            const TwoCellAnchor& anchor) {
    // ".JPG" and "jpg" both become "jpeg"; anything but jpeg or png, and empty data, is refused
    // before any bytes are stored.
    QString ext = extension.toLower();
    if (ext.startsWith(u'.')) {
        ext.remove(0, 1);
    }
    if (ext == QLatin1String("jpg")) {
        ext = QStringLiteral("jpeg");
    }
    if (ext != QLatin1String("jpeg") && ext != QLatin1String("png")) {
        throw base::Error(QStringLiteral("この形式の画像は貼り付けられません: %1").arg(extension));
    }
    if (data.isEmpty()) {
        throw base::Error(QStringLiteral("画像のデータが空です"));
    }
    // Kept on disk until the save, so that memory does not grow with the pictures.
    const std::shared_ptr<SpillFile> spill = data_->book->package.spill_file();
    const qint64 offset = spill->append(data);
    // The picture keeps the spill file, the offset and the size of its bytes, and no link.
    data_->pictures.push_back({{spill, offset, data.size()}, ext, QString(), anchor});
}

std::vector<CellRef> Worksheet::cells_in(const CellRange& range) const {
    // Throws when the first row lies inside a finished block keyed above it; the loop throws for a
    // finished block keyed inside the range, so a range touching any finished row fails.
    live_row(data_, range.first_row);
    std::vector<CellRef> out;
    for (auto row = data_->rows.lower_bound(range.first_row);
         row != data_->rows.end() && row->first <= range.last_row; ++row) {
        if (row->second.finished_through != 0) {
            throw finished_row_error(row->first);
        }
        const auto& cells = row->second.cells;
        // Only existing cell elements are listed, cleared ones included, in row then column order.
        for (auto cell = cells.lower_bound(range.first_col);
             cell != cells.end() && cell->first <= range.last_col; ++cell) {
            out.push_back({row->first, cell->first});
        }
    }
    return out;
}

void Worksheet::finish_rows(int first_row, int last_row) {
    // Throws when first_row lies inside a finished block keyed above it.
    live_row(data_, first_row);
    auto& rows = data_->rows;
    const auto begin = rows.lower_bound(first_row);
    const auto end = rows.upper_bound(last_row);
    if (begin == end) {
        return;
    }
    CellRange held;
    for (auto it = begin; it != end; ++it) {
        if (it->second.finished_through != 0) {
            throw finished_row_error(it->first);
        }
        const auto& cells = it->second.cells;
        for (const auto& [col, cell] : cells) {
            const pugi::xml_node f = xml::child(cell, "f");
            // A shared formula anywhere in the range leaves every row live and returns without an
            // error, so group anchors and members stay readable.
            if (f && std::string_view(f.attribute("t").value()) == "shared") {
                return;
            }
        }
        // held collects the cells of every row in the range, so the block can still answer max_row
        // and max_column.
        held = span_of(held, it->second.held_cells(it->first));
    }
    data_->edit();
    const int last = std::prev(end)->first;
    // before is taken ahead of the erase and stays valid, since erasing from a std::map
    // invalidates only the erased elements.
    const auto before = begin == rows.begin() ? rows.end() : std::prev(begin);
    const pugi::xml_node placeholder = data_->book->package.spill_nodes(
        data_->part, begin->second.node, std::prev(end)->second.node);
    const int first = begin->first;
    rows.erase(begin, end);
    // When the package hands back the placeholder of the block just above, the two blocks merge:
    // rows 1 to 10 keyed 1, then rows 11 to 20, leave one entry keyed 1 with finished_through 20.
    if (before != rows.end() && before->second.node == placeholder) {
        // Joined the finished rows just above.
        RowEntry& entry = before->second;
        entry.finished_through = last;
        entry.finished_cells = span_of(entry.finished_cells, held);
        return;
    }
    RowEntry& entry = rows[first];
    entry.node = placeholder;
    entry.finished_through = last;
    entry.finished_cells = held;
}

// A linked picture stores only its target and anchor, with no bytes; an empty target is refused.
void Worksheet::add_linked_picture(const QString& target, const TwoCellAnchor& anchor) {
    if (target.isEmpty()) {
        throw base::Error(QStringLiteral("画像のリンク先が空です"));
    }
    data_->pictures.push_back({SpilledBytes{}, QString(), target, anchor});
}

}  // namespace ooxml
