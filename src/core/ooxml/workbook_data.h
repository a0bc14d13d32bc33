#pragma once

#include <pugixml.hpp>

#include <QString>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ooxml/package.h"
#include "core/ooxml/shared_strings.h"
#include "core/ooxml/styles.h"
#include "core/ooxml/worksheet.h"

// The in-memory state behind Workbook and Worksheet handles.
namespace ooxml {

struct WorkbookData;

// A picture waiting for the save: embedded (data and extension) or linked (link).
struct Picture {
    SpilledBytes data;
    QString extension;
    QString link;
    TwoCellAnchor anchor;
};

// The smallest range covering both; a range of zeros holds nothing and covers nothing.
inline CellRange span_of(const CellRange& a, const CellRange& b) {
    if (a.first_row == 0) {
        return b;
    }
    if (b.first_row == 0) {
        return a;
    }
    return {std::min(a.first_row, b.first_row), std::min(a.first_col, b.first_col),
            std::max(a.last_row, b.last_row), std::max(a.last_col, b.last_col)};
}

struct RowEntry {
    pugi::xml_node node;
    std::map<int, pugi::xml_node> cells;
    // Finished rows wait in the spill file; one entry, keyed by the first of them, stands
    // for them all with their placeholder node, the last of them and the cells they hold
    // (all zero when they hold none).
    int finished_through = 0;
    CellRange finished_cells = {};

    // The cells the entry stands for, as a range (zeros when none); row is its key.
    CellRange held_cells(int row) const {
        if (cells.empty()) {
            return finished_cells;
        }
        return {row, cells.begin()->first, row, cells.rbegin()->first};
    }
};

struct WorksheetData {
    WorkbookData* book = nullptr;
    pugi::xml_node sheet_element;  // the <sheet> in the workbook's <sheets>
    std::string part;              // the worksheet part's current name
    pugi::xml_document* doc = nullptr;

    // Row and cell elements by number, built on first use so that edits stay cheap.
    bool indexed = false;
    std::map<int, RowEntry> rows;
    // Shared formulas: group id -> the anchor cell and its formula text.
    struct SharedFormula {
        QString text;
        CellRef anchor;
    };
    bool formulas_indexed = false;
    std::unordered_map<std::string, SharedFormula> shared_formulas;

    // The merged ranges, read on first use and kept in step with additions.
    bool merges_read = false;
    std::vector<CellRange> merges;
    // The number of mergeCell elements (unreadable ones included) and the lowest row any
    // merge reaches, so that ranges added below every other one need no comparison.
    long long merge_elements = 0;
    int merges_last_row = 0;
    // Ranges added since the sheet's XML last got them. Written all at once (at the save,
    // before a copy), they keep their elements out of the memory that rows written in
    // between use, so that finished rows can give that memory back.
    std::vector<CellRange> unwritten_merges;
    // The manual row breaks' element count and highest row, for the same reason.
    long long break_elements = -1;
    int breaks_last_row = 0;

    std::vector<Picture> pictures;

    pugi::xml_node root() const { return doc->document_element(); }
    // The worksheet XML for a change.
    pugi::xml_document& edit();
    void build_index();
    void write_merges();
};

struct WorkbookData {
    QString path;
    Package package;
    std::string workbook_part;
    pugi::xml_document* workbook = nullptr;
    std::vector<std::unique_ptr<WorksheetData>> sheets;
    SharedStrings strings;
    Styles styles;
    std::string strings_part;
    std::string styles_part;
    // Parts reachable through relationships when the package was opened; those no longer
    // reachable at save time (a removed sheet's parts, say) are left out.
    std::set<std::string> reachable_at_open;
    // The next shape id of each drawing pictures were written to: their anchors leave the
    // drawing's XML, where the ids could no longer be counted.
    std::map<std::string, int> next_shape_ids;
    bool sheet_list_changed = false;
    bool formula_written = false;

    explicit WorkbookData(std::vector<ZipEntry> entries) : package(std::move(entries)) {}

    pugi::xml_node workbook_root() const { return workbook->document_element(); }
    pugi::xml_document& edit_workbook() { return package.edit(workbook_part); }
    int index_of(const WorksheetData* sheet) const;
    pugi::xml_document& edit_content_types();
    // The shared-strings table and the styles, created when the package has none.
    SharedStrings& strings_for_edit();
    Styles& styles_for_edit();
    // The workbook's defined names element, or a null node.
    pugi::xml_node defined_names() const;
};

// A sheet name as formulas and defined names write it: quoted unless it is a plain word.
QString quoted_sheet_name(const QString& name);

// Element order of a worksheet's and a workbook's children.
extern const std::vector<std::string_view> WORKSHEET_ORDER;
extern const std::vector<std::string_view> WORKBOOK_ORDER;

}  // namespace ooxml
