#pragma once

#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/cell_size.h"
#include "core/ooxml/cell_ref.h"
#include "core/ooxml/workbook.h"

namespace photobook_core {

// AA1, where a form keeps its number of photos per page (its kind).
inline constexpr int KIND_ROW = 1;
inline constexpr int KIND_COL = 27;

// The kinds of text beside a photo, in the order the engine handles them everywhere.
enum class TextKind { major, minor, caption, date, spare };

// Marker words per kind (spare has none), in kind order; UTF-8 literals.
struct LabelWords {
    TextKind kind;
    std::vector<const char*> words;
};
const std::vector<LabelWords>& LABEL_WORDS();

// One photo frame of page 1; 1-based rows and columns in page-1 coordinates.
struct Slot {
    int first_row = 0;
    int last_row = 0;
    int first_col = 0;
    int last_col = 0;
    std::map<TextKind, ooxml::CellRef> labels;

    int text_col() const { return last_col + 2; }
    ooxml::CellRef cell_for(TextKind kind) const;
};

// The measured layout of one form sheet.
struct SheetLayout {
    QString sheet_name;
    int kind = 0;
    int per_page = 0;
    int page_rows = 0;
    std::vector<Slot> slots;
    long long cell_w = 0;
    long long cell_h = 0;
    // Texts written once per page, in the order their markers were found.
    std::vector<std::pair<TextKind, ooxml::CellRef>> page_labels;
    bool labelled = false;
    int right_col = 0;

    int print_right() const;
    int columns() const;
    int rows_per_page() const;
    // The page label of a kind, when the layout has one.
    std::optional<ooxml::CellRef> page_label(TextKind kind) const;
};

// A column width in characters to EMU with the shipped template's digit width.
long long col_width_to_emu(double width);
// The sizes of the sheet's cells: its workbook's standard font and its defaults.
CellSizeRule cell_size_rule(const ooxml::Worksheet& ws);
double row_height_points(const ooxml::Worksheet& ws, int row);
long long row_height_emu(const ooxml::Worksheet& ws, int row);
// The width a column definition gives the column, when one does.
std::optional<double> own_col_width(const ooxml::Worksheet& ws, int col);
double col_width_units(const ooxml::Worksheet& ws, int col);
// The width of a column in EMU, by the sheet's rule (cell_size_rule).
long long col_width_emu(const ooxml::Worksheet& ws, const CellSizeRule& rule, int col);
bool is_hidden_col(const ooxml::Worksheet& ws, int col);

// Nothing when the sheet is not a usable form.
std::optional<SheetLayout> analyze_sheet(const ooxml::Worksheet& ws);
// (rows per page, right column or 0).
std::pair<int, int> print_area_of(const ooxml::Worksheet& ws, const std::vector<Slot>& slots,
                                  int per_page);
// Returns the page labels and fills the labels of the given slots.
std::vector<std::pair<TextKind, ooxml::CellRef>> read_labels(const ooxml::Worksheet& ws,
                                                             std::vector<Slot>& slots,
                                                             int page_rows);

// Form kind -> template sheet name.
std::map<int, QString> find_form_templates(ooxml::Workbook& wb);
// Throw when the template cannot be opened.
std::vector<int> available_kinds(const QString& template_path);
// Form kind -> (columns, rows_per_page).
std::map<int, std::pair<int, int>> form_shapes(const QString& template_path);

}  // namespace photobook_core
