#include "core/template_layout.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "base/error.h"
#include "core/template_locate.h"
#include "support/paths.h"

namespace photobook_core {
namespace {

using ooxml::CellRange;
using ooxml::CellRef;

QString fixture(const QString& name) {
    return test_support::source_dir() + QStringLiteral("/tests/core/fixtures/template_layout/") +
           name;
}

QString shipped_template() {
    return test_support::source_dir() + QStringLiteral("/resources/") +
           QString::fromUtf8(TEMPLATE_NAME);
}

ooxml::Worksheet sheet_of(ooxml::Workbook& wb, const char* name) {
    auto ws = wb.sheet(QString::fromUtf8(name));
    if (!ws) {
        throw std::runtime_error(std::string("no sheet ") + name);
    }
    return *ws;
}

std::vector<CellRange> frames_of(const SheetLayout& layout) {
    std::vector<CellRange> frames;
    for (const Slot& s : layout.slots) {
        frames.push_back({s.first_row, s.first_col, s.last_row, s.last_col});
    }
    return frames;
}

// --- unit conversions --------------------------------------------------------------

struct WidthCase {
    double width;
    long long emu;
};
std::ostream& operator<<(std::ostream& os, const WidthCase& c) {
    return os << c.width;
}
class ColWidthToEmu : public ::testing::TestWithParam<WidthCase> {};

TEST_P(ColWidthToEmu, RoundsToWholePixels) {
    EXPECT_EQ(col_width_to_emu(GetParam().width), GetParam().emu);
}
INSTANTIATE_TEST_SUITE_P(Widths, ColWidthToEmu,
                         ::testing::Values(WidthCase{8.38, 638175},  // 67 px
                                           WidthCase{2, 16 * 9525}, WidthCase{0, 0},
                                           WidthCase{0.0625, 9525},  // half a pixel goes up
                                           WidthCase{0.06, 0},       // just under it
                                           WidthCase{24.5, 196 * 9525},
                                           // Damaged files: never negative, never undefined.
                                           WidthCase{-2, 0}, WidthCase{std::nan(""), 0},
                                           WidthCase{HUGE_VAL, 0}));

// Columns as the sheet "defs" of columns.xlsx defines them, in this order:
// B:F width 5 hidden, D width 9, C:E width 7; sheet default width 12. The sheet
// "malformed" gives A to D the widths nan, -3, 1e300 and inf, and a default width of -1.
struct ColumnCase {
    const char* sheet;
    int col;
    double width;
    bool hidden;
};
std::ostream& operator<<(std::ostream& os, const ColumnCase& c) {
    return os << c.sheet << " column " << c.col;
}
class ColumnDefinitions : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnDefinitions, WidthAndHiddenFlag) {
    const ColumnCase& c = GetParam();
    ooxml::Workbook wb = ooxml::Workbook::open(fixture("columns.xlsx"));
    const ooxml::Worksheet ws = sheet_of(wb, c.sheet);
    EXPECT_DOUBLE_EQ(col_width_units(ws, c.col), c.width);
    EXPECT_EQ(is_hidden_col(ws, c.col), c.hidden);
}
INSTANTIATE_TEST_SUITE_P(
    Rules, ColumnDefinitions,
    ::testing::Values(ColumnCase{"defs", 1, 12, false},  // sheet default
                      ColumnCase{"defs", 2, 5, true},    // begins here, covers more
                      ColumnCase{"defs", 3, 7, true},    // begins here; hidden from B:F
                      ColumnCase{"defs", 4, 9, false},   // a definition of its own
                      ColumnCase{"defs", 5, 5, true},    // first containing definition
                      ColumnCase{"defs", 7, 12, false}, ColumnCase{"no_default", 3, 8.38, false},
                      ColumnCase{"zero_default", 3, 8.38, false},
                      ColumnCase{"malformed", 1, 8.38, false},
                      ColumnCase{"malformed", 2, 8.38, false},
                      ColumnCase{"malformed", 3, 8.38, false},
                      ColumnCase{"malformed", 4, 8.38, false}));

TEST(RowHeight, OwnHeightElseTheSheetsDefault) {
    ooxml::Workbook wb = ooxml::Workbook::open(fixture("columns.xlsx"));
    // Both sheets have a default row height of 15 points (190500 EMU), which rows without a
    // height of their own get, as a spreadsheet shows them. Rows 2 to 5 of "malformed" have
    // the heights -5, nan, 1e300 and inf: the default stands.
    const std::vector<std::tuple<const char*, int, long long>> cases{
        {"defs", 2, 200025},      {"defs", 3, 190500},      {"defs", 4, 381000},
        {"defs", 1000, 190500},   {"malformed", 2, 190500}, {"malformed", 3, 190500},
        {"malformed", 4, 190500}, {"malformed", 5, 190500}};
    for (const auto& [sheet, row, emu] : cases) {
        EXPECT_EQ(row_height_emu(sheet_of(wb, sheet), row), emu) << sheet << " row " << row;
    }
    EXPECT_DOUBLE_EQ(row_height_points(sheet_of(wb, "defs"), 3), 15.0);
}

// --- slots and layouts ---------------------------------------------------------------

TEST(SlotCellFor, DefaultsBesideTheFrameAndMarkersWin) {
    Slot slot{2, 19, 1, 5, {}};
    const std::vector<std::pair<TextKind, CellRef>> defaults{
        {TextKind::major, {2, 7}},   {TextKind::minor, {3, 7}}, {TextKind::spare, {4, 7}},
        {TextKind::caption, {5, 7}}, {TextKind::date, {18, 7}},
    };
    for (const auto& [kind, cell] : defaults) {
        EXPECT_EQ(slot.cell_for(kind), cell) << static_cast<int>(kind);
    }
    slot.labels[TextKind::caption] = {20, 1};
    EXPECT_EQ(slot.cell_for(TextKind::caption), (CellRef{20, 1}));
    EXPECT_EQ(slot.cell_for(TextKind::major), (CellRef{2, 7}));
}

TEST(SheetLayoutDerived, PrintRightFallsBackToTheTextColumn) {
    SheetLayout layout;
    layout.per_page = 4;
    layout.slots = {{3, 20, 1, 4, {}}, {3, 20, 6, 9, {}}, {23, 40, 1, 4, {}}, {23, 40, 6, 9, {}}};
    EXPECT_EQ(layout.print_right(), 11);
    EXPECT_EQ(layout.columns(), 2);
    EXPECT_EQ(layout.rows_per_page(), 2);
    layout.right_col = 9;
    EXPECT_EQ(layout.print_right(), 9);
    layout.per_page = 1;
    layout.slots.resize(1);
    EXPECT_EQ(layout.rows_per_page(), 1);
}

struct LayoutCase {
    const char* sheet;
    bool is_form;
    int kind = 0;
    int page_rows = 0;
    int right_col = 0;
    std::vector<CellRange> frames = {};
};

std::ostream& operator<<(std::ostream& os, const LayoutCase& c) {
    return os << c.sheet;
}

const std::vector<CellRange> TALL{{4, 2, 18, 7}, {20, 2, 34, 7}, {36, 2, 50, 7}};
const std::vector<CellRange> TWO_COLUMNS{
    {3, 1, 20, 4}, {3, 6, 20, 9}, {23, 1, 40, 4}, {23, 6, 40, 9}};
const std::vector<CellRange> ONE_FRAME{{2, 1, 5, 2}};

const std::vector<LayoutCase> LAYOUT_CASES{
    // AA1 3 with five frames: the first three in reading order.
    {"five_frames", true, 3, 27, 0, {{2, 1, 9, 3}, {11, 1, 18, 3}, {20, 1, 27, 3}}},
    // AA1 4 with three frames: three per page, the kind stays 4.
    {"kind_above_frames", true, 4, 27, 0, {{2, 1, 9, 3}, {11, 1, 18, 3}, {20, 1, 27, 3}}},
    {"hidden_spares", true, 2, 14, 0, {{3, 2, 8, 3}, {10, 2, 15, 3}}},
    {"print_area_trusted", true, 3, 56, 9, TALL},
    {"print_area_short", true, 3, 48, 0, TALL},
    {"print_area_narrow", true, 3, 48, 0, TALL},
    {"print_area_two_areas", true, 3, 56, 9, TALL},
    {"estimate_two_columns", true, 4, 40, 0, TWO_COLUMNS},
    {"estimate_one_column", true, 3, 57, 0, {{2, 1, 19, 5}, {21, 1, 38, 5}, {40, 1, 57, 5}}},
    {"aa1_text", true, 3, 5, 0, ONE_FRAME},
    {"aa1_text_padded", true, 2, 5, 0, ONE_FRAME},
    {"aa1_text_fullwidth", true, 3, 5, 0, ONE_FRAME},
    {"aa1_fraction", true, 2, 5, 0, ONE_FRAME},
    {"aa1_text_unit", false},
    {"aa1_formula", false},
    {"aa1_zero", false},
    {"aa1_bool", false},
    {"aa1_empty", false},
    {"no_frames", false},
};

// The same sheets written by openpyxl and rewritten by LibreOffice.
class AnalyzeSheet : public ::testing::TestWithParam<std::tuple<const char*, LayoutCase>> {};

TEST_P(AnalyzeSheet, MeasuresTheForm) {
    const auto& [file, c] = GetParam();
    ooxml::Workbook wb = ooxml::Workbook::open(fixture(QString::fromUtf8(file)));
    const auto layout = analyze_sheet(sheet_of(wb, c.sheet));
    ASSERT_EQ(layout.has_value(), c.is_form);
    if (!layout) {
        return;
    }
    EXPECT_EQ(layout->sheet_name, QString::fromUtf8(c.sheet));
    EXPECT_EQ(layout->kind, c.kind);
    EXPECT_EQ(layout->per_page, static_cast<int>(c.frames.size()));
    EXPECT_EQ(frames_of(*layout), c.frames);
    EXPECT_EQ(layout->page_rows, c.page_rows);
    EXPECT_EQ(layout->right_col, c.right_col);
    EXPECT_FALSE(layout->labelled);
}
INSTANTIATE_TEST_SUITE_P(Producers, AnalyzeSheet,
                         ::testing::Combine(::testing::Values("layouts.xlsx",
                                                              "layouts_libreoffice.xlsx"),
                                            ::testing::ValuesIn(LAYOUT_CASES)));

TEST(AnalyzeSheetSize, MeasuredOnTheFirstFrame) {
    // A 10, B 12.5, C without a width; row 2 is 30 pt, rows 3 to 9 have no height. Both
    // producers make Calibri 11 the standard font, whose digits are 7 px: A is 70 px, B 87;
    // C is openpyxl's new column (8 digits and 5 px, up to 64 px) or LibreOffice's default
    // width 8.54 (60 px). Rows without a height take the sheet's default, 15 points.
    struct {
        const char* file;
        long long c_pixels;
    } cases[]{{"layouts.xlsx", 64}, {"layouts_libreoffice.xlsx", 60}};
    for (const auto& c : cases) {
        ooxml::Workbook wb = ooxml::Workbook::open(fixture(QString::fromUtf8(c.file)));
        const auto layout = analyze_sheet(sheet_of(wb, "five_frames"));
        ASSERT_TRUE(layout) << c.file;
        EXPECT_EQ(layout->cell_w, (70 + 87 + c.c_pixels) * EMU_PER_PIXEL) << c.file;
    }
    ooxml::Workbook wb = ooxml::Workbook::open(fixture("layouts.xlsx"));
    EXPECT_EQ(analyze_sheet(sheet_of(wb, "five_frames"))->cell_h,
              static_cast<long long>((30 + 7 * 15) * EMU_PER_POINT));
}

class Markers : public ::testing::TestWithParam<const char*> {};

TEST_P(Markers, TwoColumnForm) {
    ooxml::Workbook wb = ooxml::Workbook::open(fixture(QString::fromUtf8(GetParam())));
    const auto layout = analyze_sheet(sheet_of(wb, "markers_two_columns"));
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->per_page, 4);
    EXPECT_TRUE(layout->labelled);
    // 大分類 merged across both columns is the page's title; the second title marker
    // (タイトル) finds the kind taken, and 小分類 right of the frames is no marker.
    const std::vector<std::pair<TextKind, CellRef>> page{{TextKind::major, {1, 1}}};
    EXPECT_EQ(layout->page_labels, page);
    EXPECT_EQ(layout->page_label(TextKind::major), (CellRef{1, 1}));
    EXPECT_FALSE(layout->page_label(TextKind::minor));
    using Labels = std::map<TextKind, CellRef>;
    EXPECT_EQ(layout->slots[0].labels, (Labels{{TextKind::caption, {21, 1}}}));
    EXPECT_EQ(layout->slots[1].labels, (Labels{{TextKind::date, {21, 6}}}));
    EXPECT_TRUE(layout->slots[2].labels.empty());
    EXPECT_TRUE(layout->slots[3].labels.empty());
}

TEST_P(Markers, OneColumnForm) {
    ooxml::Workbook wb = ooxml::Workbook::open(fixture(QString::fromUtf8(GetParam())));
    const auto layout = analyze_sheet(sheet_of(wb, "markers_one_column"));
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->per_page, 3);
    EXPECT_EQ(layout->page_rows, 60);
    EXPECT_TRUE(layout->labelled);
    EXPECT_TRUE(layout->page_labels.empty());
    using Labels = std::map<TextKind, CellRef>;
    // Above the first frame; 日付 in row 21 lies between frames 1 (to 19) and 2 (from 22)
    // and belongs to the frame above although the one below is nearer.
    EXPECT_EQ(layout->slots[0].labels, (Labels{{TextKind::caption, {1, 1}},
                                               {TextKind::minor, {1, 2}},
                                               {TextKind::date, {21, 1}}}));
    EXPECT_TRUE(layout->slots[1].labels.empty());
    EXPECT_EQ(layout->slots[2].labels, (Labels{{TextKind::minor, {60, 1}}}));
    EXPECT_EQ(layout->slots[0].cell_for(TextKind::major), (CellRef{2, 7}));
}
INSTANTIATE_TEST_SUITE_P(Producers, Markers,
                         ::testing::Values("layouts.xlsx", "layouts_libreoffice.xlsx"));

// --- forms of a workbook ------------------------------------------------------------

struct FormsCase {
    const char* file;
    std::map<int, const char*> forms;
};
std::ostream& operator<<(std::ostream& os, const FormsCase& c) {
    return os << c.file;
}
class FindFormTemplates : public ::testing::TestWithParam<FormsCase> {};

TEST_P(FindFormTemplates, NamesAndHiddenSheets) {
    ooxml::Workbook wb = ooxml::Workbook::open(fixture(QString::fromUtf8(GetParam().file)));
    std::map<int, QString> expected;
    for (const auto& [kind, name] : GetParam().forms) {
        expected[kind] = QString::fromUtf8(name);
    }
    EXPECT_EQ(find_form_templates(wb), expected);
}
INSTANTIATE_TEST_SUITE_P(
    Workbooks, FindFormTemplates,
    ::testing::Values(
        // Digits of any script count (８, ٤); ３枚帳票 is replaced by the later 3枚帳票;
        // 3枚帳票(旧), 枚帳票 and 6枚帳票 (AA1
        // empty) are no forms; the name's number wins over AA1 (5枚帳票 holds 2); the
        // analysable hidden sheet is ignored while named forms exist.
        FormsCase{"forms_names.xlsx",
                  {{2, " 2枚帳票 "},
                   {3, "3枚帳票"},
                   {4, "٤枚帳票"},
                   {5, "5枚帳票"},
                   {8, "８枚帳票"},
                   {10, "10枚帳票"}}},
        FormsCase{"forms_visible_and_hidden.xlsx", {{2, "2枚帳票"}}},
        // No named form: hidden and very hidden sheets by their AA1, first one per kind;
        // the visible analysable sheet does not count.
        FormsCase{"forms_hidden_only.xlsx", {{2, "A"}, {4, "B"}}}, FormsCase{"layouts.xlsx", {}}));

// --- the shipped template -------------------------------------------------------------

TEST(ShippedTemplate, KindsAndShapes) {
    EXPECT_EQ(available_kinds(shipped_template()), (std::vector<int>{2, 3}));
    const std::map<int, std::pair<int, int>> shapes{{2, {1, 2}}, {3, {1, 3}}};
    EXPECT_EQ(form_shapes(shipped_template()), shapes);
}

// The template as shipped and as LibreOffice saves it again measure alike: one column
// of frames A:B, a page that ends with the print area, texts in column D inside it.
class ShippedForms : public ::testing::TestWithParam<std::tuple<QString, int>> {};

TEST_P(ShippedForms, PageOfFramesAndTexts) {
    const auto& [path, kind] = GetParam();
    ooxml::Workbook wb = ooxml::Workbook::open(path);
    const auto ws = wb.sheet(QStringLiteral("%1枚帳票").arg(kind));
    ASSERT_TRUE(ws);
    const auto layout = analyze_sheet(*ws);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->kind, kind);
    EXPECT_EQ(layout->per_page, kind);
    EXPECT_EQ(layout->columns(), 1);
    EXPECT_FALSE(layout->labelled);
    EXPECT_EQ(layout->right_col, 4);
    EXPECT_EQ(layout->page_rows, 1 + kind * 10);
    // Photos are 4:3; the frames of the three-photo form are too, those of the
    // two-photo form a little taller.
    const double aspect = static_cast<double>(layout->cell_w) / layout->cell_h;
    EXPECT_NEAR(aspect, kind == 3 ? 4.0 / 3.0 : 1.13, 0.02);
    for (const Slot& slot : layout->slots) {
        EXPECT_EQ(slot.first_col, 1);
        EXPECT_EQ(slot.last_col, 2);
        EXPECT_FALSE(
            std::holds_alternative<std::monostate>(ws->cell(slot.first_row, slot.first_col)))
            << "placeholder";
        for (TextKind text : {TextKind::major, TextKind::minor, TextKind::spare, TextKind::caption,
                              TextKind::date}) {
            const CellRef cell = slot.cell_for(text);
            EXPECT_EQ(cell.col, 4);
            EXPECT_LE(cell.col, layout->print_right());
            EXPECT_TRUE(std::holds_alternative<std::monostate>(ws->cell(cell.row, cell.col)));
            EXPECT_NE(ws->style_index(cell.row, cell.col), 0) << "bordered text box";
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Producers, ShippedForms,
                         ::testing::Combine(::testing::Values(shipped_template(),
                                                              fixture("template_libreoffice.xlsx")),
                                            ::testing::Values(2, 3)));

TEST(OpenFailure, PassesTheWorkbookError) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text_file = dir.filePath(QStringLiteral("text.xlsx"));
    QFile file(text_file);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a workbook");
    file.close();
    for (const QString& path : {dir.filePath(QStringLiteral("missing.xlsx")), text_file}) {
        EXPECT_THROW(available_kinds(path), base::Error) << path.toStdString();
        EXPECT_THROW(form_shapes(path), base::Error) << path.toStdString();
    }
}

}  // namespace
}  // namespace photobook_core
