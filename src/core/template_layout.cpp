/*
 * Measures the form sheets of a template workbook so that photos and their texts can be placed on
 * them. analyze_sheet reads the number of photos per page from AA1 and takes the merged ranges
 * spanning two or more rows and columns as frame candidates. It keeps those of the most frequent
 * shape, in reading order, up to that number. It then derives the page height from the print area
 * or the frames' spacing, assigns marker words to one frame or to the whole page, and sums the
 * first frame's size in EMU. find_form_templates maps kinds to sheets, and available_kinds and
 * form_shapes open a template file to report on it.
 */
#include "core/template_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/photos.h"

namespace photobook_core {

namespace {

// Markers are looked for in columns A to BH.
constexpr int MARKER_LAST_COL = 60;
// More digits than this cannot be a sensible number of photos and would overflow an int.
constexpr int MAX_NUMBER_DIGITS = 9;

// A whole number written with decimal digits of any script; nothing for other text.
std::optional<int> whole_number(const QString& text) {
    // Code points rather than UTF-16 units, so a digit outside the BMP counts once; nine digits at
    // most (999,999,999) stay below INT_MAX.
    const QList<uint> code_points = text.toUcs4();
    if (code_points.isEmpty() || code_points.size() > MAX_NUMBER_DIGITS) {
        return std::nullopt;
    }
    int value = 0;
    for (const uint cp : code_points) {
        // Any Unicode decimal digit counts, e.g. fullwidth "１２" gives 12; a sign, space or dot
        // inside makes the whole text no number.
        if (!QChar::isDigit(static_cast<char32_t>(cp))) {
            return std::nullopt;
        }
        value = value * 10 + QChar::digitValue(static_cast<char32_t>(cp));
    }
    return value;
}

// The value of AA1 as a number of photos; nothing when the sheet is not a form.
std::optional<int> read_kind(const ooxml::Worksheet& ws) {
    const ooxml::CellValue value = ws.cell(KIND_ROW, KIND_COL);
    std::optional<int> kind;
    // A number is truncated (3.7 gives 3); NaN, infinities and values outside int are rejected
    // before the cast, which would otherwise be undefined.
    if (const double* number = std::get_if<double>(&value)) {
        const double whole = std::trunc(*number);
        if (std::isfinite(whole) && whole <= std::numeric_limits<int>::max() &&
            whole >= std::numeric_limits<int>::min()) {
            kind = static_cast<int>(whole);
        }
    } else if (const QString* text = std::get_if<QString>(&value)) {
        kind = whole_number(text->trimmed());
    }
    // Zero and negative counts are refused, so a kind is always at least 1.
    if (!kind || *kind < 1) {
        return std::nullopt;
    }
    return kind;
}

bool is_frame_candidate(const ooxml::Worksheet& ws, const ooxml::CellRange& range) {
    // A frame spans at least two rows and two columns; a merge whose first column is hidden is
    // never taken.
    return range.last_row > range.first_row && range.last_col > range.first_col &&
           !is_hidden_col(ws, range.first_col);
}

// Candidates are in reading order; among equally frequent shapes the one met first wins,
// so the top-left frame decides.
std::pair<int, int> most_frequent_shape(const std::vector<ooxml::CellRange>& candidates) {
    // A vector rather than a map keeps shapes in first-met order, which the tie rule below relies
    // on; a shape is (column span - 1, row span - 1).
    std::vector<std::pair<std::pair<int, int>, int>> counts;
    for (const auto& range : candidates) {
        const std::pair<int, int> shape{range.last_col - range.first_col,
                                        range.last_row - range.first_row};
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& entry) { return entry.first == shape; });
        if (it == counts.end()) {
            counts.push_back({shape, 1});
        } else {
            ++it->second;
        }
    }
    // The strict comparison keeps the earliest shape among equal counts; analyze_sheet passes only
    // non-empty candidates, so counts is never empty here.
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (it->second > best->second) {
            best = it;
        }
    }
    return best->first;
}

// The number of frames sharing the first frame's top row is the number of columns, e.g. frames
// starting at rows 3, 3, 22, 22 give 2.
int count_first_band(const std::vector<Slot>& slots) {
    if (slots.empty()) {
        return 0;
    }
    return static_cast<int>(std::count_if(slots.begin(), slots.end(), [&](const Slot& s) {
        return s.first_row == slots.front().first_row;
    }));
}

std::optional<TextKind> marker_kind(const QString& text) {
    // Markers match exactly after trimming, with no case folding; spare has no words, so it never
    // becomes a marker.
    const QString word = text.trimmed();
    for (const LabelWords& entry : LABEL_WORDS()) {
        for (const char* candidate : entry.words) {
            if (word == QString::fromUtf8(candidate)) {
                return entry.kind;
            }
        }
    }
    return std::nullopt;
}

// The frame a marker in the frames' columns belongs to: the one holding its row, else the
// nearest ending above it, else the nearest beginning below it; the first in paste order
// among equals.
Slot* owning_frame(const std::vector<Slot*>& hits, int row) {
    for (Slot* slot : hits) {
        if (slot->first_row <= row && row <= slot->last_row) {
            return slot;
        }
    }
    Slot* best = nullptr;
    for (Slot* slot : hits) {
        // Strict comparisons make the earlier frame in hits win a tie; since every frame holds,
        // ends above or begins below the row, a non-empty hits always yields a frame.
        if (slot->last_row < row && (!best || row - slot->last_row < row - best->last_row)) {
            best = slot;
        }
    }
    if (best) {
        return best;
    }
    for (Slot* slot : hits) {
        if (slot->first_row > row && (!best || slot->first_row - row < best->first_row - row)) {
            best = slot;
        }
    }
    return best;
}

}  // namespace

const std::vector<LabelWords>& LABEL_WORDS() {
    // Built once on first call; marker_kind compares trimmed cell text against these words.
    static const std::vector<LabelWords> words{
        {TextKind::major, {"大分類", "タイトル"}},
        {TextKind::minor, {"小分類", "サブタイトル"}},
        {TextKind::caption, {"写真名", "写真タイトル", "ファイル名"}},
        {TextKind::date, {"日付", "撮影日", "撮影日時"}},
    };
    return words;
}

ooxml::CellRef Slot::cell_for(TextKind kind) const {
    // A marker found by read_labels overrides the default position.
    if (auto it = labels.find(kind); it != labels.end()) {
        return it->second;
    }
    // Defaults sit two columns right of the frame: for rows 5..20 ending in column D, text_col is
    // F, caption goes to F8 and date to F19.
    switch (kind) {
        case TextKind::major:
            return {first_row, text_col()};
        case TextKind::minor:
            return {first_row + 1, text_col()};
        case TextKind::spare:
            return {first_row + 2, text_col()};
        case TextKind::caption:
            return {first_row + 3, text_col()};
        case TextKind::date:
            return {last_row - 1, text_col()};
    }
    // Reached only for a value outside the enumerators.
    return {first_row, text_col()};
}

int SheetLayout::print_right() const {
    // right_col is set when the print area gave a usable right edge; otherwise the rightmost text
    // column bounds printing.
    if (right_col != 0) {
        return right_col;
    }
    int right = 0;
    for (const Slot& slot : slots) {
        right = std::max(right, slot.text_col());
    }
    return right;
}

int SheetLayout::columns() const {
    return count_first_band(slots);
}

int SheetLayout::rows_per_page() const {
    // E.g. 6 photos in 2 columns give 3 bands; the max calls keep an empty layout from dividing by
    // zero.
    return std::max(1, per_page / std::max(1, columns()));
}

std::optional<ooxml::CellRef> SheetLayout::page_label(TextKind kind) const {
    for (const auto& [label_kind, cell] : page_labels) {
        if (label_kind == kind) {
            return cell;
        }
    }
    return std::nullopt;
}

long long col_width_to_emu(double width) {
    // Uses the fixed MAX_DIGIT_WIDTH, not the digit width of any sheet's font.
    return col_width_px(width, MAX_DIGIT_WIDTH) * EMU_PER_PIXEL;
}

CellSizeRule cell_size_rule(const ooxml::Worksheet& ws) {
    CellSizeRule rule;
    const auto [font, size] = ws.standard_font();
    rule.digit_px = max_digit_width_px(font, size);
    rule.default_col_width = ws.default_col_width();
    rule.default_row_height = ws.default_row_height();
    // A base width outside 0..MAX_COL_WIDTH is ignored and the rule keeps its own default.
    if (const auto base = ws.base_col_width(); base && *base >= 0 && *base <= MAX_COL_WIDTH) {
        rule.base_col_width = static_cast<int>(*base);
    }
    return rule;
}

double row_height_points(const ooxml::Worksheet& ws, int row) {
    // Row sizes need only the sheet's default height, so a rule without font data suffices.
    CellSizeRule rule;
    rule.default_row_height = ws.default_row_height();
    return rule.row_points(ws.row_height(row));
}

long long row_height_emu(const ooxml::Worksheet& ws, int row) {
    CellSizeRule rule;
    rule.default_row_height = ws.default_row_height();
    return rule.row_emu(ws.row_height(row));
}

std::optional<double> own_col_width(const ooxml::Worksheet& ws, int col) {
    const std::vector<ooxml::ColumnDef> defs = ws.column_defs();
    const auto usable = [](const std::optional<double>& width) {
        return width && is_valid_col_width(*width);
    };
    // A definition starting exactly at the column is preferred over a wider range covering it;
    // widths failing is_valid_col_width are skipped in both passes.
    for (const auto& def : defs) {
        if (def.min == col && usable(def.width)) {
            return def.width;
        }
    }
    for (const auto& def : defs) {
        if (def.min <= col && col <= def.max && usable(def.width)) {
            return def.width;
        }
    }
    return std::nullopt;
}

double col_width_units(const ooxml::Worksheet& ws, int col) {
    if (const auto own = own_col_width(ws, col)) {
        return *own;
    }
    // A zero default width is treated as unset and falls through to DEFAULT_COL_WIDTH.
    if (const auto width = ws.default_col_width();
        width && is_valid_col_width(*width) && *width != 0.0) {
        return *width;
    }
    return DEFAULT_COL_WIDTH;
}

long long col_width_emu(const ooxml::Worksheet& ws, const CellSizeRule& rule, int col) {
    // With no own width, nullopt is passed on and the rule chooses the fallback.
    return rule.col_emu(own_col_width(ws, col));
}

bool is_hidden_col(const ooxml::Worksheet& ws, int col) {
    const std::vector<ooxml::ColumnDef> defs = ws.column_defs();
    for (const auto& def : defs) {
        // An exact single-column definition wins over a range containing the column; a column no
        // definition covers is visible.
        if (def.min == col && def.max == col) {
            return def.hidden;
        }
    }
    for (const auto& def : defs) {
        if (def.min <= col && col <= def.max) {
            return def.hidden;
        }
    }
    return false;
}

std::pair<int, int> print_area_of(const ooxml::Worksheet& ws, const std::vector<Slot>& slots,
                                  int per_page) {
    if (slots.empty()) {
        return {0, 0};
    }
    const Slot& last = slots.back();
    if (const auto area = ws.print_area()) {
        // The last of several areas, without its sheet name ('3枚帳票'!$A$1:$I$56).
        const QString last_area = area->mid(area->lastIndexOf(QLatin1Char('!')) + 1).trimmed();
        if (const auto range = ooxml::parse_range_ref(last_area)) {
            // The stated area is used only when it reaches the last frame's bottom-right corner;
            // otherwise the page height is computed below.
            if (range->last_row >= last.last_row && range->last_col >= last.last_col) {
                return {range->last_row, range->last_col};
            }
        }
    }

    const int columns = std::max(1, count_first_band(slots));
    const int rows_per_page = std::max(1, per_page / columns);
    int step = 0;
    // Step is the row distance between the first and second bands; with one band it is the frame
    // height plus one row, e.g. rows 3..20 give 19. Frames at rows 3 and 22 in 2 columns, 4 per
    // page, give (38, 0).
    if (rows_per_page > 1 && columns < static_cast<int>(slots.size())) {
        step = slots[columns].first_row - slots.front().first_row;
    } else {
        step = slots.front().last_row - slots.front().first_row + 2;
    }
    return {step * rows_per_page, 0};
}

std::vector<std::pair<TextKind, ooxml::CellRef>> read_labels(const ooxml::Worksheet& ws,
                                                             std::vector<Slot>& slots,
                                                             int page_rows) {
    std::vector<std::pair<TextKind, ooxml::CellRef>> page_labels;
    // Keyed by top-left cell, so a marker in a merged cell is matched by the columns the whole
    // merge covers.
    std::map<std::pair<int, int>, ooxml::CellRange> merged_at;
    for (const auto& range : ws.merged_ranges()) {
        merged_at.emplace(std::pair{range.first_row, range.first_col}, range);
    }

    // Cells past the sheet's last used row and column hold nothing to look at.
    const int last_row = std::min(page_rows, ws.max_row());
    // Only page 1's rows and columns up to BH are scanned, within the sheet's used area.
    const int last_col = std::min(MARKER_LAST_COL, ws.max_column());
    for (int row = 1; row <= last_row; ++row) {
        for (int col = 1; col <= last_col; ++col) {
            const ooxml::CellValue value = ws.cell(row, col);
            const QString* text = std::get_if<QString>(&value);
            if (!text) {
                continue;
            }
            const std::optional<TextKind> kind = marker_kind(*text);
            if (!kind) {
                continue;
            }
            int span_first = col;
            int span_last = col;
            if (auto it = merged_at.find({row, col}); it != merged_at.end()) {
                span_first = it->second.first_col;
                span_last = it->second.last_col;
            }
            std::vector<Slot*> hits;
            for (Slot& slot : slots) {
                // Frames whose columns overlap the marker's span.
                if (slot.first_col <= span_last && slot.last_col >= span_first) {
                    hits.push_back(&slot);
                }
            }
            if (hits.empty()) {
                continue;
            }
            const bool one_column = std::all_of(hits.begin(), hits.end(), [&](const Slot* s) {
                return s->first_col == hits.front()->first_col;
            });
            const ooxml::CellRef cell{row, col};
            // A marker spanning frames in different columns labels the page; only the first marker
            // of each kind is kept.
            if (!one_column) {
                const bool taken = std::any_of(page_labels.begin(), page_labels.end(),
                                               [&](const auto& l) { return l.first == *kind; });
                if (!taken) {
                    page_labels.emplace_back(*kind, cell);
                }
                continue;
            }
            if (Slot* owner = owning_frame(hits, row)) {
                // emplace keeps a frame's first marker of a kind; a later one is ignored.
                owner->labels.emplace(*kind, cell);
            }
        }
    }
    return page_labels;
}

std::optional<SheetLayout> analyze_sheet(const ooxml::Worksheet& ws) {
    const std::optional<int> kind = read_kind(ws);
    if (!kind) {
        return std::nullopt;
    }

    std::vector<ooxml::CellRange> candidates;
    for (const auto& range : ws.merged_ranges()) {
        if (is_frame_candidate(ws, range)) {
            candidates.push_back(range);
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    // Reading order (row, then column) is what makes the top-left frame win ties in
    // most_frequent_shape.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return std::pair{a.first_row, a.first_col} < std::pair{b.first_row, b.first_col};
    });
    const std::pair<int, int> shape = most_frequent_shape(candidates);

    SheetLayout layout;
    layout.sheet_name = ws.name();
    layout.kind = *kind;
    for (const auto& range : candidates) {
        // At most kind frames are kept; with fewer matching frames, per_page ends up below kind,
        // e.g. 4 candidates for kind 3 keep the first 3.
        if (static_cast<int>(layout.slots.size()) == layout.kind) {
            break;
        }
        if (std::pair{range.last_col - range.first_col, range.last_row - range.first_row} ==
            shape) {
            layout.slots.push_back(
                Slot{range.first_row, range.last_row, range.first_col, range.last_col, {}});
        }
    }
    layout.per_page = static_cast<int>(layout.slots.size());

    // page_rows must be known before read_labels, which scans only page 1.
    std::tie(layout.page_rows, layout.right_col) = print_area_of(ws, layout.slots, layout.per_page);
    layout.page_labels = read_labels(ws, layout.slots, layout.page_rows);

    // At least one candidate has the chosen shape, so slots is never empty here; the first frame's
    // summed column widths and row heights give the photo cell size.
    const Slot& first = layout.slots.front();
    const CellSizeRule rule = cell_size_rule(ws);
    for (int col = first.first_col; col <= first.last_col; ++col) {
        layout.cell_w += col_width_emu(ws, rule, col);
    }
    for (int row = first.first_row; row <= first.last_row; ++row) {
        layout.cell_h += row_height_emu(ws, row);
    }
    // photo_text_values omits the spare value when labelled is true.
    layout.labelled =
        !layout.page_labels.empty() || std::any_of(layout.slots.begin(), layout.slots.end(),
                                                   [](const Slot& s) { return !s.labels.empty(); });
    return layout;
}

std::map<int, QString> find_form_templates(ooxml::Workbook& wb) {
    static const QString suffix = QString::fromUtf8(FORM_NAME_SUFFIX);
    std::map<int, QString> forms;
    const std::vector<ooxml::Worksheet> sheets = wb.sheets();
    for (const auto& ws : sheets) {
        const QString name = ws.name().trimmed();
        // The name, trimmed, must end with the suffix and the part before it must be a whole
        // number.
        if (!name.endsWith(suffix)) {
            continue;
        }
        const std::optional<int> number = whole_number(name.chopped(suffix.size()));
        if (number && analyze_sheet(ws)) {
            // Keyed by the number in the name, not by AA1; a later sheet with the same number
            // replaces an earlier one.
            forms[*number] = ws.name();
        }
    }
    if (!forms.empty()) {
        return forms;
    }
    // A template whose forms are all hidden sheets with other names.
    for (const auto& ws : sheets) {
        if (ws.visibility() == ooxml::Visibility::Visible) {
            continue;
        }
        if (const auto layout = analyze_sheet(ws)) {
            forms.emplace(layout->kind, ws.name());
        }
    }
    return forms;
}

std::vector<int> available_kinds(const QString& template_path) {
    // Per the header, opening throws when the template cannot be read.
    ooxml::Workbook wb = ooxml::Workbook::open(template_path);
    std::vector<int> kinds;
    for (const auto& [kind, name] : find_form_templates(wb)) {
        kinds.push_back(kind);
    }
    return kinds;
}

std::map<int, std::pair<int, int>> form_shapes(const QString& template_path) {
    ooxml::Workbook wb = ooxml::Workbook::open(template_path);
    std::map<int, std::pair<int, int>> shapes;
    for (const auto& [kind, name] : find_form_templates(wb)) {
        const auto ws = wb.sheet(name);
        if (!ws) {
            continue;
        }
        // Each form is measured again here; a sheet that fails to measure is left out of the map.
        if (const auto layout = analyze_sheet(*ws)) {
            shapes[kind] = {layout->columns(), layout->rows_per_page()};
        }
    }
    return shapes;
}

}  // namespace photobook_core
