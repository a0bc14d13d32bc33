/*
 * Edits fixture workbooks, saves them and checks the result three ways: by reading it back with
 * this reader, with the strict checker, and with openpyxl run in Python, whose printed line is
 * compared as a whole. The Saved suite runs each body on all three fixtures; the other tests each
 * use a single fixture. Each edit and save happens in an inner block, so the workbook object is
 * gone before its output is inspected. The edits covered are cell values, sheet copies with layout
 * and print setup, removing and renaming sheets with their defined names, shared formulas,
 * borders, pictures, rows finished early and failing writes.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <set>

#include "base/error.h"
#include "core/ooxml/ooxml_test_util.h"
#include "core/ooxml/workbook.h"
#include "core/ooxml/zip_archive.h"

#include "support/linux_tools.h"

using namespace ooxml;
using base::Error;
using namespace ooxml_test;

namespace {

// Maps each entry name to its data so that parts can be looked up by name. If a name occurs twice,
// the later entry's data wins.
std::map<QString, QByteArray> entries_of(const QString& path) {
    std::map<QString, QByteArray> out;
    for (ZipEntry& entry : read_zip(path)) {
        out[entry.name] = entry.data;
    }
    return out;
}

// The crafted fixture calls its form Form; the other two fixtures use FORM.
QString form_of(const QString& book) {
    return book == CRAFTED ? QStringLiteral("Form") : FORM;
}

// The strict check is a Python program; under wine the Linux side checks the Windows
// build's workbooks instead, so there it is left out.
void expect_lint_clean(const QString& path) {
    if (test_support::running_under_wine()) {
        return;
    }
    const auto result = test_support::lint_xlsx(path);
    EXPECT_EQ(result.exit_code, 0) << result.output.toStdString();
}

// The parameter is the fixture file name. Each test gets its own temporary directory, and out()
// gives a path inside it, out.xlsx unless another name is passed.
class Saved : public testing::TestWithParam<QString> {
  protected:
    QTemporaryDir dir;
    QString out(const QString& name = QStringLiteral("out.xlsx")) const {
        return dir.filePath(name);
    }
};

// Text always goes in as text, whatever it looks like; other values keep their kind.
TEST_P(Saved, CellValuesRoundTrip) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python with openpyxl"));
    // Texts that look like a number or a formula, or that hold spaces, line breaks, a control
    // character or something shaped like an escape, must all come back as the same text. Numbers,
    // booleans, formulas and errors must come back as the same kind of value.
    const std::vector<std::pair<CellRef, CellValue>> values = {
        {{30, 1}, QStringLiteral("00123")},
        {{30, 2}, QStringLiteral("=SUM(A1)")},
        {{30, 3}, QStringLiteral(" 前後に空白 ")},
        {{30, 4}, QStringLiteral("改行\nあり")},
        {{30, 5}, QStringLiteral("制御\x01文字_x0041_")},
        {{30, 6}, QStringLiteral("行1\r\n行2\r")},
        {{31, 1}, 1.25},
        {{31, 2}, -3e-7},
        {{31, 3}, true},
        {{31, 4}, Formula{QStringLiteral("SUM(A31:B31)")}},
        {{31, 5}, CellError{QStringLiteral("#N/A")}},
        // Written out of order: cells and rows still end up sorted.
        {{29, 30}, QStringLiteral("right")},
        {{2, 28}, 7.0},
    };
    {
        Workbook book = Workbook::open(fixture(GetParam()));
        Worksheet sheet = *book.sheet(form_of(GetParam()));
        // The values are set in reverse order, so the writer has to sort rows and the cells within
        // each row.
        for (auto it = values.rbegin(); it != values.rend(); ++it) {
            sheet.set_value(it->first.row, it->first.col, it->second);
        }
        // B1 is set and then cleared. After reopening it must read as empty, with no value left
        // behind.
        sheet.set_text(1, 2, QStringLiteral("後で消す"));
        sheet.clear_value(1, 2);
        book.save(out());
    }
    expect_lint_clean(out());
    Workbook again = Workbook::open(out());
    Worksheet sheet = *again.sheet(form_of(GetParam()));
    // The reader must give back every value with its kind. B30's text and D31's formula print the
    // same in the openpyxl line below, so only this check tells them apart.
    for (const auto& [ref, value] : values) {
        EXPECT_EQ(sheet.cell(ref.row, ref.col), value)
            << cell_ref_text(ref.row, ref.col).toStdString() << ": "
            << ooxml_test::describe(sheet.cell(ref.row, ref.col)).toStdString();
    }
    EXPECT_EQ(sheet.cell(1, 2), CellValue());
    // The placeholder receives the sheet name with Python quotes already around it.
    const auto check = ooxml_test::openpyxl(
        out(),
        QStringLiteral("ws = openpyxl.load_workbook(sys.argv[1])[%1]\n"
                       "print(repr(ws['A30'].value), repr(ws['B30'].value), "
                       "type(ws['A31'].value).__name__, repr(ws['C31'].value), "
                       "repr(ws['D31'].value))")
            .arg(GetParam() == CRAFTED ? QStringLiteral("'Form'") : QStringLiteral("'3枚帳票'")));
    // openpyxl must see 00123 as a string, 1.25 as a float and TRUE as True, and the formula text
    // starts with =.
    EXPECT_EQ(check.output.trimmed(),
              QStringLiteral("'00123' '=SUM(A1)' float True '=SUM(A31:B31)'"))
        << check.output.toStdString();
}

// The copy carries the form's layout and print setup and is registered everywhere a
// spreadsheet application looks; the source keeps its drawing, the copy gets none.
TEST_P(Saved, CopySheetKeepsLayout) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python with openpyxl"));
    const QString form = form_of(GetParam());
    {
        Workbook book = Workbook::open(fixture(GetParam()));
        // A second copy under a name already taken, and a name containing a slash, are both
        // refused with Error.
        Worksheet copy = book.copy_sheet(*book.sheet(form), QStringLiteral("現場 1"));
        EXPECT_THROW(book.copy_sheet(*book.sheet(form), QStringLiteral("現場 1")), Error);
        EXPECT_THROW(book.copy_sheet(*book.sheet(form), QStringLiteral("a/b")), Error);
        copy.set_visibility(Visibility::Visible);
        copy.set_number(1, 27, 2);
        book.save(out());
    }
    expect_lint_clean(out());
    Workbook again = Workbook::open(out());
    Worksheet source = *again.sheet(form);
    // The copy is expected to be the last sheet.
    Worksheet copy = again.sheets().back();
    EXPECT_EQ(copy.name(), QStringLiteral("現場 1"));
    EXPECT_EQ(copy.merged_ranges(), source.merged_ranges());
    EXPECT_EQ(copy.row_height(2), source.row_height(2));
    EXPECT_EQ(copy.column_defs().size(), source.column_defs().size());
    EXPECT_EQ(copy.default_col_width(), source.default_col_width());
    EXPECT_EQ(copy.cell(1, 1), source.cell(1, 1));
    EXPECT_EQ(copy.style_index(1, 1), source.style_index(1, 1));
    EXPECT_EQ(copy.cell(1, 27), CellValue(2.0));
    const auto parts = entries_of(out());
    // Saved sheet parts are numbered by sheet position, so the last sheet's part carries the
    // number of sheets.
    const QString copy_part =
        QStringLiteral("xl/worksheets/sheet%1.xml").arg(again.sheets().size());
    ASSERT_TRUE(parts.count(copy_part));
    // Page margins may be written with or without a namespace prefix.
    EXPECT_TRUE(parts.at(copy_part).contains("<pageMargins") ||
                parts.at(copy_part).contains(":pageMargins"));
    // The copy must have no drawing relationship of its own.
    EXPECT_FALSE(parts.at(copy_part).contains("drawing r:id"));
    // The content types list the copy's part with a leading slash.
    EXPECT_TRUE(parts.at(QStringLiteral("[Content_Types].xml")).contains("/" + copy_part.toUtf8()));
    if (GetParam() == CRAFTED) {
        EXPECT_TRUE(parts.at(QStringLiteral("xl/worksheets/sheet1.xml")).contains("drawing r:id"));
        // 3 matches the sheets Form, Second and the copy. The copy's title comes directly before
        // Form's Print_Area entry in the list.
        const QByteArray app = parts.at(QStringLiteral("docProps/app.xml"));
        EXPECT_TRUE(app.contains("<vt:i4>3</vt:i4>")) << app.toStdString();
        EXPECT_TRUE(app.contains("<vt:lpstr>現場 1</vt:lpstr><vt:lpstr>Form!Print_Area</vt:lpstr>"))
            << app.toStdString();
    }
    // openpyxl must list the copy last and see the same merged ranges on it as on the first sheet.
    const auto check = ooxml_test::openpyxl(
        out(), QStringLiteral("wb = openpyxl.load_workbook(sys.argv[1])\n"
                              "print(wb.sheetnames[-1], wb.worksheets[-1].merged_cells.ranges == "
                              "wb.worksheets[0].merged_cells.ranges)"));
    EXPECT_EQ(check.output.trimmed(), QStringLiteral("現場 1 True")) << check.output.toStdString();
}

// Print set-up of a sheet: print area, one page break per page, page break preview and the
// active sheet.
TEST_P(Saved, PrintSetupOnCopy) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python with openpyxl"));
    std::vector<int> breaks;
    {
        Workbook book = Workbook::open(fixture(GetParam()));
        Worksheet copy =
            book.copy_sheet(*book.sheet(form_of(GetParam())), QStringLiteral("3枚帳票 (2)"));
        // The form's own breaks come with the copy.
        breaks = copy.row_breaks();
        // The expected breaks are the form's own breaks followed by 56 and 112.
        breaks.insert(breaks.end(), {56, 112});
        copy.set_print_area(QStringLiteral("A1:I168"));
        // The second print area replaces the first; only A1:I112 is expected.
        copy.set_print_area(QStringLiteral("A1:I112"));
        // The breaks are added out of order and 56 twice. The saved list must still hold each
        // break once, with 56 before 112.
        for (int row : {112, 56, 56}) {
            copy.add_row_break(row);
        }
        // The expected openpyxl line shows that this sets the view to pageBreakPreview and all
        // three zoom values to 100.
        copy.set_page_break_preview(100);
        copy.set_row_height(57, 30);
        copy.add_merged_range({57, 1, 57, 3});
        // B57:B58 overlaps the A57:C57 merge just added, so it is refused.
        EXPECT_THROW(copy.add_merged_range({57, 2, 58, 2}), Error);
        // The index counts from 0, so this selects the copy, the last sheet.
        book.set_active_sheet(static_cast<int>(book.sheets().size()) - 1);
        book.save(out());
    }
    expect_lint_clean(out());
    Workbook again = Workbook::open(out());
    Worksheet copy = again.sheets().back();
    // A name with a space has to be quoted, and the area is stored with absolute references.
    EXPECT_EQ(copy.print_area(), QStringLiteral("'3枚帳票 (2)'!$A$1:$I$112"));
    EXPECT_EQ(again.sheet(form_of(GetParam()))->print_area().has_value(), true);
    EXPECT_EQ(copy.row_breaks(), breaks);
    EXPECT_EQ(copy.row_height(57), 30.0);
    const auto check = ooxml_test::openpyxl(
        out(), QStringLiteral("wb = openpyxl.load_workbook(sys.argv[1])\n"
                              "ws = wb.worksheets[-1]\n"
                              "v = ws.sheet_view\n"
                              "print(wb.active.title, v.view, v.zoomScale, v.zoomScaleNormal, "
                              "v.zoomScaleSheetLayoutView, ws.print_area, "
                              "[b.id for b in ws.row_breaks.brk], "
                              "[w.title for w in wb.worksheets if w.sheet_view.tabSelected])"));
    // Python prints the list separated by comma and space, so the expected text is built the same
    // way.
    QStringList listed;
    for (int row : breaks) {
        listed << QString::number(row);
    }
    // Only the copy may be tab-selected; the form's earlier selection must have been cleared.
    EXPECT_EQ(check.output.trimmed(),
              QStringLiteral("3枚帳票 (2) pageBreakPreview 100 100 100 ['$A$1:$I$112'] [%1] "
                             "['3枚帳票 (2)']")
                  .arg(listed.join(QStringLiteral(", "))))
        << check.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Producers, Saved, testing::Values(OPENPYXL, LIBREOFFICE, CRAFTED));

// Removing a sheet takes its own names with it and moves the names of later sheets down.
TEST(SaveWorkbook, RemoveSheetRenumbersDefinedNames) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python (the strict checker)"));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.xlsx"));
    {
        Workbook book = Workbook::open(fixture(OPENPYXL));
        // Index 3 is Data, the last of the four sheets. After two earlier sheets are removed it
        // must become tab 1.
        book.set_active_sheet(3);
        book.remove_sheet(*book.sheet(FORM));
        book.remove_sheet(*book.sheet(QStringLiteral("Hidden")));
        // Data's area keeps the quoted form it was stored with. Secret has no area of its own.
        EXPECT_EQ(book.sheet(QStringLiteral("Data"))->print_area(),
                  QStringLiteral("'Data'!$A$1:$B$2"));
        EXPECT_FALSE(book.sheet(QStringLiteral("Secret"))->print_area());
        book.save(out);
    }
    expect_lint_clean(out);
    const auto parts = entries_of(out);
    // Two sheets remain, so no third sheet part is written.
    EXPECT_FALSE(parts.count(QStringLiteral("xl/worksheets/sheet3.xml")));
    const QByteArray workbook = parts.at(QStringLiteral("xl/workbook.xml"));
    // Data's sheet-scoped name now carries localSheetId 1, its new position.
    EXPECT_TRUE(workbook.contains("localSheetId=\"1\">'Data'!$A$1:$B$2")) << workbook.toStdString();
    EXPECT_TRUE(workbook.contains("activeTab=\"1\"")) << workbook.toStdString();
    Workbook again = Workbook::open(out);
    ASSERT_EQ(again.sheets().size(), 2u);
    // The second sheet left is Data, whose A1 holds 1.
    EXPECT_EQ(again.sheets()[1].cell(1, 1), CellValue(1.0));
}

// A macro template saves as a plain workbook with its sheets named in order, and without
// the calculation chain.
TEST(SaveWorkbook, MacroTemplateBecomesPlainWorkbook) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python with openpyxl"));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.xlsx"));
    {
        Workbook book = Workbook::open(fixture(CRAFTED));
        book.copy_sheet(*book.sheet(QStringLiteral("Form")), QStringLiteral("Copy"));
        book.remove_sheet(*book.sheet(QStringLiteral("Second")));
        Worksheet form = *book.sheet(QStringLiteral("Form"));
        // The rename happens after the copy, so the copy keeps the name Copy and the defined names
        // must follow the new name.
        book.rename_sheet(form, QStringLiteral("1 Form"));
        book.save(out);
    }
    expect_lint_clean(out);
    const auto parts = entries_of(out);
    // The parts are renamed by position and the macro project and calculation chain are dropped,
    // so none of these old names may remain.
    for (const char* gone : {"xl/calcChain.xml", "xl/vbaProject.bin", "xl/worksheets/sheetA.xml",
                             "xl/worksheets/sheetB.xml", "xl/worksheets/_rels/sheetA.xml.rels"}) {
        EXPECT_FALSE(parts.count(QLatin1String(gone))) << gone;
    }
    const QByteArray types = parts.at(QStringLiteral("[Content_Types].xml"));
    // The content type of the main part changes to that of a plain workbook.
    EXPECT_TRUE(types.contains("spreadsheetml.sheet.main+xml"));
    EXPECT_FALSE(types.contains("macroEnabled"));
    EXPECT_FALSE(types.contains("calcChain"));
    const QByteArray book_rels = parts.at(QStringLiteral("xl/_rels/workbook.xml.rels"));
    EXPECT_FALSE(book_rels.contains("vbaProject"));
    EXPECT_FALSE(book_rels.contains("calcChain"));
    // The form's drawing relationship moves with it into sheet1's relationships.
    EXPECT_TRUE(parts.at(QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels"))
                    .contains("../drawings/drawing1.xml"));
    EXPECT_FALSE(parts.count(QStringLiteral("xl/worksheets/sheet3.xml")));
    // Renaming a sheet follows it into the defined names.
    EXPECT_TRUE(parts.at(QStringLiteral("xl/workbook.xml")).contains("'1 Form'!$A$1:$D$10"));
    Workbook again = Workbook::open(out);
    ASSERT_EQ(again.sheets().size(), 2u);
    EXPECT_EQ(again.sheets()[0].name(), QStringLiteral("1 Form"));
    // The copy's B3 was a member of a shared formula and now holds that formula in full.
    EXPECT_EQ(again.sheets()[1].cell(3, 2), CellValue(Formula{QStringLiteral("B2*2")}));
    const auto check = ooxml_test::openpyxl(
        out, QStringLiteral("wb = openpyxl.load_workbook(sys.argv[1])\nprint(wb.sheetnames, "
                            "wb.worksheets[0]['A1'].value)"));
    EXPECT_EQ(check.output.trimmed(), QStringLiteral("['1 Form', 'Copy'] 見出し"))
        << check.output.toStdString();
}

// Overwriting the anchor of a shared formula leaves the other cells of the group with
// their own formulas, written out in full.
TEST(SaveWorkbook, SharedFormulaMembersOutliveTheirAnchor) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python with openpyxl"));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.xlsx"));
    {
        Workbook book = Workbook::open(fixture(CRAFTED));
        Worksheet form = *book.sheet(QStringLiteral("Form"));
        // A3 is the anchor of the shared group. Overwriting it with 5 must leave B3 with its own
        // shifted formula.
        form.set_number(3, 1, 5);
        EXPECT_EQ(form.cell(3, 2), CellValue(Formula{QStringLiteral("B2*2")}));
        book.save(out);
    }
    expect_lint_clean(out);
    EXPECT_EQ(Workbook::open(out).sheets()[0].cell(3, 2),
              CellValue(Formula{QStringLiteral("B2*2")}));
    const auto check =
        openpyxl(out, QStringLiteral("ws = openpyxl.load_workbook(sys.argv[1])['Form']\n"
                                     "print(ws['A3'].value, ws['B3'].value)"));
    // openpyxl prints the number 5, and B3's formula text with its leading =.
    EXPECT_EQ(check.output.trimmed(), QStringLiteral("5 =B2*2")) << check.output.toStdString();
}

// Defined names that refer to a removed sheet go with it, wherever they are scoped.
TEST(SaveWorkbook, RemoveSheetDropsNamesReferringToIt) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python with openpyxl"));
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("names.xlsx"));
    const QString out = dir.filePath(QStringLiteral("out.xlsx"));
    std::vector<ZipEntry> entries = read_zip(fixture(CRAFTED));
    for (ZipEntry& entry : entries) {
        if (entry.name == QLatin1String("xl/workbook.xml")) {
            // Four names are added. Plain refers to Second. Quoted names second in lower case next
            // to a reference to Form. Titles is scoped to sheet 0 but refers to Second. Keep
            // refers to Form and to a sheet whose name only ends in Second.
            entry.data.replace(
                "</x:definedNames>",
                "<x:definedName name=\"Plain\">Second!$A$1</x:definedName>"
                "<x:definedName name=\"Quoted\">SUM('second'!$A$1,Form!$A$1)</x:definedName>"
                "<x:definedName name=\"Titles\" localSheetId=\"0\">Second!$1:$1</x:definedName>"
                "<x:definedName name=\"Keep\">Form!$A$1+MySecond!$A$1</x:definedName>"
                "</x:definedNames>");
        }
    }
    write_zip(in, entries);
    {
        Workbook book = Workbook::open(in);
        book.remove_sheet(*book.sheet(QStringLiteral("Second")));
        book.save(out);
    }
    expect_lint_clean(out);
    const auto check =
        openpyxl(out, QStringLiteral("wb = openpyxl.load_workbook(sys.argv[1])\n"
                                     "print(sorted(d.name for d in wb.defined_names.definedName), "
                                     "wb['Form'].print_area)"));
    // Only Keep survives. Any reference to Second, in any case and quoted or not, drops the whole
    // name even when it also refers to Form, while Form's print area stays.
    EXPECT_EQ(check.output.trimmed(), QStringLiteral("['Keep'] ['$A$1:$D$10']"))
        << check.output.toStdString();
}

// Sheet names that formulas would read as something else are quoted; names that XML cannot
// carry are refused.
TEST(SaveWorkbook, SheetNamesInFormulas) {
    // R, c and RC could be read as R1C1 references, True as a boolean and AB12 as a cell, so they
    // are quoted. It's has its apostrophe doubled, and Data stays bare.
    const std::pair<const char*, const char*> quoted[] = {
        {"Data", "Data!$A$1:$B$2"},   {"R", "'R'!$A$1:$B$2"},       {"c", "'c'!$A$1:$B$2"},
        {"RC", "'RC'!$A$1:$B$2"},     {"True", "'True'!$A$1:$B$2"}, {"AB12", "'AB12'!$A$1:$B$2"},
        {"It's", "'It''s'!$A$1:$B$2"}};
    Workbook book = Workbook::open(fixture(CRAFTED));
    const Worksheet form = *book.sheet(QStringLiteral("Form"));
    for (const auto& [name, area] : quoted) {
        Worksheet copy = book.copy_sheet(form, QString::fromUtf8(name));
        copy.set_print_area(QStringLiteral("A1:B2"));
        EXPECT_EQ(copy.print_area(), QString::fromUtf8(area)) << name;
    }
    // A tab, a line feed and a bell character are refused as sheet names.
    for (const QString& bad :
         {QStringLiteral("tab\there"), QStringLiteral("new\nline"), QStringLiteral("bell\x07")}) {
        EXPECT_THROW(book.copy_sheet(form, bad), Error) << bad.toStdString();
    }
}

// Borders reuse an equal border and cell format; the rest of the cell format stays.
TEST(SaveWorkbook, BordersReuseStyles) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python with openpyxl"));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.xlsx"));
    const BorderSide thin{QStringLiteral("thin"), QStringLiteral("FF000000")};
    const Border box{thin, thin, thin, thin};
    {
        Workbook book = Workbook::open(fixture(CRAFTED));
        Worksheet sheet = *book.sheet(QStringLiteral("Form"));
        // A thin box is set on A1:D1 and on A10:D10.
        for (int col = 1; col <= 4; ++col) {
            sheet.set_border(1, col, box);
            sheet.set_border(10, col, box);
        }
        // A1 already has a format of its own, its centred alignment, so its bordered format
        // differs from B1's.
        EXPECT_NE(sheet.style_index(1, 1), sheet.style_index(1, 2))
            << "A1 keeps its centred alignment";
        // Cells that start from the same format share one bordered format.
        EXPECT_EQ(sheet.style_index(1, 2), sheet.style_index(10, 4));
        const int bordered = sheet.style_index(1, 2);
        // An empty Border goes back to format 0, and setting the box again finds the bordered
        // format made earlier instead of adding a new one.
        sheet.set_border(1, 2, Border{});
        EXPECT_EQ(sheet.style_index(1, 2), 0) << "no border is the existing plain format";
        sheet.set_border(1, 2, box);
        EXPECT_EQ(sheet.style_index(1, 2), bordered);
        book.save(out);
    }
    expect_lint_clean(out);
    const QByteArray styles = entries_of(out).at(QStringLiteral("xl/styles.xml"));
    // The counts show that the repeated box did not add a new border or cell format for each cell.
    EXPECT_TRUE(styles.contains("<x:cellXfs count=\"4\">")) << styles.toStdString();
    EXPECT_TRUE(styles.contains("<x:borders count=\"2\">")) << styles.toStdString();
    const auto check = ooxml_test::openpyxl(
        out, QStringLiteral("ws = openpyxl.load_workbook(sys.argv[1])['Form']\n"
                            "print(ws['A1'].border.left.style, ws['A1'].alignment.horizontal, "
                            "ws['D10'].border.bottom.style, ws['D10'].border.bottom.color.rgb, "
                            "ws['E10'].border.left.style)"));
    // E10 was never given a border, so openpyxl prints None for it.
    EXPECT_EQ(check.output.trimmed(), QStringLiteral("thin center thin FF000000 None"))
        << check.output.toStdString();
}

// Pictures become media, a drawing and relationships; spreadsheet readers show them.
TEST(SaveWorkbook, EmbeddedPictures) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python with openpyxl and LibreOffice"));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.xlsx"));
    // The crafted fixture's last entry is a PNG image, which serves as the picture data.
    const QByteArray image = read_zip(fixture(CRAFTED)).back().data;
    ASSERT_TRUE(image.startsWith("\x89PNG"));
    {
        Workbook book = Workbook::open(fixture(CRAFTED));
        Worksheet copy =
            book.copy_sheet(*book.sheet(QStringLiteral("Form")), QStringLiteral("写真"));
        copy.add_picture(image, QStringLiteral("png"), {0, 0, 0, 0, 3, 0, 10, 0, 3000000, 1900000});
        // The extension is accepted in upper case too; gif is refused.
        copy.add_picture(image, QStringLiteral("PNG"),
                         {0, 0, 12, 0, 3, 0, 20, 0, 3000000, 1500000});
        EXPECT_THROW(copy.add_picture(image, QStringLiteral("gif"), {}), Error);
        // A sheet that has a drawing already gets its picture added to it.
        book.sheet(QStringLiteral("Form"))
            ->add_picture(image, QStringLiteral("png"), {6, 0, 0, 0, 7, 0, 2, 0, 600000, 380000});
        book.save(out);
    }
    expect_lint_clean(out);
    const auto parts = entries_of(out);
    // Form keeps drawing1, the copy gets drawing2, and Form's added picture creates no third
    // drawing.
    EXPECT_TRUE(parts.count(QStringLiteral("xl/drawings/drawing2.xml")));
    EXPECT_FALSE(parts.count(QStringLiteral("xl/drawings/drawing3.xml")));
    EXPECT_TRUE(
        parts.at(QStringLiteral("[Content_Types].xml")).contains("/xl/drawings/drawing2.xml"));
    const auto check = ooxml_test::openpyxl(
        out, QStringLiteral("wb = openpyxl.load_workbook(sys.argv[1])\n"
                            "print([len(ws._images) for ws in wb.worksheets])"));
    // Form has its own picture plus the one added, Second has none, and the copy has two.
    EXPECT_EQ(check.output.trimmed(), QStringLiteral("[2, 0, 2]")) << check.output.toStdString();
    // The converter uses a profile inside the temporary directory and must produce out.pdf from
    // the saved workbook.
    const auto pdf = test_support::run_program(
        QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
         QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
         QStringLiteral("--outdir"), dir.path(), out});
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out.pdf")))) << pdf.output.toStdString();
}

// A drawing of hundreds of pictures is written in batches that leave memory; every
// picture keeps its anchor and a shape id of its own, also when more come after a save.
TEST(SaveWorkbook, DrawingOfManyPictures) {
    QTemporaryDir dir;
    const QByteArray image = read_zip(fixture(CRAFTED)).back().data;
    ASSERT_TRUE(image.startsWith("\x89PNG"));
    // The copy's drawing: the form has one of its own with a single picture.
    const auto drawing_of = [&](const QString& path) {
        QByteArray largest;
        for (const auto& [name, data] : entries_of(path)) {
            if (name.startsWith(QLatin1String("xl/drawings/drawing")) &&
                data.size() > largest.size()) {
                largest = data;
            }
        }
        return QString::fromUtf8(largest);
    };
    // Counts the cNvPr ids and the distinct values among them; equal numbers mean no shape id
    // repeats.
    const auto ids_of = [](const QString& xml) {
        std::set<QString> ids;
        int count = 0;
        static const QRegularExpression id(QStringLiteral("<xdr:cNvPr id=\"(\\d+)\""));
        for (auto it = id.globalMatch(xml); it.hasNext(); ++count) {
            ids.insert(it.next().captured(1));
        }
        return std::make_pair(count, ids.size());
    };
    Workbook book = Workbook::open(fixture(CRAFTED));
    Worksheet sheet = book.copy_sheet(*book.sheet(QStringLiteral("Form")), QStringLiteral("写真"));
    // Picture i is anchored from row 2i to 2i+1, so the last one, i = 599, starts at row 1198.
    for (int i = 0; i < 600; ++i) {
        sheet.add_picture(image, QStringLiteral("png"),
                          {0, 0, 2 * i, 0, 1, 0, 2 * i + 1, 0, 600000, 380000});
    }
    const QString first = dir.filePath(QStringLiteral("first.xlsx"));
    book.save(first);
    const QString xml = drawing_of(first);
    EXPECT_EQ(ids_of(xml), std::make_pair(600, size_t(600)));
    EXPECT_TRUE(xml.contains(QStringLiteral("<xdr:row>1198</xdr:row>")));
    // The drawing must end with its closing tag, so the batches were joined into one complete
    // document.
    EXPECT_TRUE(xml.endsWith(QStringLiteral("</xdr:wsDr>")));
    expect_lint_clean(first);

    // A picture added after the save must get a new shape id as well, which gives 601 distinct
    // ids.
    sheet.add_picture(image, QStringLiteral("png"), {3, 0, 0, 0, 4, 0, 1, 0, 600000, 380000});
    const QString second = dir.filePath(QStringLiteral("second.xlsx"));
    book.save(second);
    EXPECT_EQ(ids_of(drawing_of(second)), std::make_pair(601, size_t(601)));
    expect_lint_clean(second);
}

// Parts nobody changed are written back byte for byte.
TEST(SaveWorkbook, UntouchedPartsKeepTheirBytes) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.xlsx"));
    {
        Workbook book = Workbook::open(fixture(LIBREOFFICE));
        book.sheet(FORM)->set_number(40, 1, 1);
        book.save(out);
    }
    const auto before = entries_of(fixture(LIBREOFFICE));
    const auto after = entries_of(out);
    // The same set of parts must come out. Only the form's sheet part, the one that was edited,
    // may differ.
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [name, data] : before) {
        if (name == QLatin1String("xl/worksheets/sheet1.xml")) {
            EXPECT_NE(after.at(name), data);
        } else {
            EXPECT_EQ(after.at(name), data) << name.toStdString();
        }
    }
}

// Rows finished early leave memory, yet the workbook comes out byte for byte as if they
// had stayed: in their place among rows written before, between and after them.
TEST(FinishedRows, SaveAsIfKeptInMemory) {
    QTemporaryDir dir;
    // Builds the same workbook, once with rows finished along the way and once without, and saves
    // it under the given name.
    const auto build = [&](bool finish, const QString& name) {
        Workbook book = Workbook::open(fixture(CRAFTED));
        Worksheet sheet =
            book.copy_sheet(*book.sheet(QStringLiteral("Form")), QStringLiteral("写真"));
        for (int r = 40; r <= 49; ++r) {
            sheet.set_text(r, 1, QStringLiteral("行%1").arg(r));
            sheet.set_number(r, 3, r);
            sheet.set_row_height(r, 20);
        }
        if (finish) {
            // Rows 40 to 44 leave memory before rows 39, 60 and 45 are written around them.
            sheet.finish_rows(40, 44);
        }
        sheet.set_text(39, 2, QStringLiteral("前"));
        sheet.set_text(60, 2, QStringLiteral("後"));
        sheet.set_text(45, 2, QStringLiteral("間"));
        if (finish) {
            // Two runs, the second joining the first.
            sheet.finish_rows(46, 47);
            sheet.finish_rows(48, 49);
        }
        // Merges and breaks are not rows: they stay open.
        sheet.add_merged_range({47, 1, 47, 3});
        sheet.add_row_break(44);
        book.save(dir.filePath(name));
    };
    build(false, QStringLiteral("kept.xlsx"));
    build(true, QStringLiteral("finished.xlsx"));
    const auto kept = entries_of(dir.filePath(QStringLiteral("kept.xlsx")));
    const auto finished = entries_of(dir.filePath(QStringLiteral("finished.xlsx")));
    ASSERT_EQ(kept.size(), finished.size());
    // Every part must match byte for byte, so finished rows are written in their place.
    for (const auto& [name, data] : kept) {
        EXPECT_EQ(finished.at(name), data) << name.toStdString();
    }
    expect_lint_clean(dir.filePath(QStringLiteral("finished.xlsx")));
    Workbook reopened = Workbook::open(dir.filePath(QStringLiteral("finished.xlsx")));
    const Worksheet back = *reopened.sheet(QStringLiteral("写真"));
    EXPECT_EQ(back.cell(42, 1), CellValue(QStringLiteral("行42")));
    EXPECT_EQ(back.cell(45, 2), CellValue(QStringLiteral("間")));
}

// A finished row can be neither read nor written, not even one the range skipped over;
// what lies around it stays open, and the sheet still knows how far its cells reach.
TEST(FinishedRows, CannotBeTouchedAgain) {
    Workbook book = Workbook::open(fixture(CRAFTED));
    Worksheet sheet = book.copy_sheet(*book.sheet(QStringLiteral("Form")), QStringLiteral("写真"));
    sheet.set_text(40, 1, QStringLiteral("上"));
    sheet.set_text(44, 30, QStringLiteral("右下"));
    // The range reaches row 45, which holds no cell, and it also covers rows 41 to 43.
    sheet.finish_rows(40, 45);
    // max_row and max_column still count the finished cells: 44 and 30.
    EXPECT_EQ(sheet.max_row(), 44);
    EXPECT_EQ(sheet.max_column(), 30);

    const std::vector<std::pair<const char*, std::function<void()>>> touches = {
        {"read a cell", [&] { sheet.cell(40, 1); }},
        {"read a style", [&] { sheet.style_index(44, 30); }},
        {"read a height", [&] { sheet.row_height(44); }},
        {"write into a row", [&] { sheet.set_text(40, 2, QStringLiteral("x")); }},
        {"write into a row skipped over", [&] { sheet.set_number(42, 1, 1); }},
        {"set a height", [&] { sheet.set_row_height(41, 30); }},
        {"list cells from above",
         [&] {
             // A range that reaches into finished rows is refused, whether it starts above them or
             // inside them.
             sheet.cells_in({30, 1, 40, 5});
         }},
        {"list cells inside",
         [&] {
             sheet.cells_in({42, 1, 50, 5});
         }},
        {"finish them again", [&] { sheet.finish_rows(44, 50); }},
        {"copy the sheet", [&] { book.copy_sheet(sheet, QStringLiteral("写し")); }},
    };
    for (const auto& [what, touch] : touches) {
        EXPECT_THROW(touch(), Error) << what;
    }
    sheet.set_text(39, 1, QStringLiteral("前"));
    sheet.set_text(46, 2, QStringLiteral("後"));
    EXPECT_EQ(sheet.cell(39, 1), CellValue(QStringLiteral("前")));
    EXPECT_EQ(sheet.cell(46, 2), CellValue(QStringLiteral("後")));
    // Row 46, written after the finish, is now the last row.
    EXPECT_EQ(sheet.max_row(), 46);
}

// A row holding part of a shared formula may still have to be rewritten when its group's
// anchor changes, so it is kept in memory.
TEST(FinishedRows, SharedFormulasStayInMemory) {
    Workbook book = Workbook::open(fixture(CRAFTED));
    Worksheet form = *book.sheet(QStringLiteral("Form"));
    // Rows 1 to 3 include the shared group in row 3. After row 3's anchor changes, B3 still reads
    // its own formula, so row 3 was kept in memory.
    form.finish_rows(1, 3);
    form.set_number(3, 1, 5);
    EXPECT_EQ(form.cell(3, 2), CellValue(Formula{QStringLiteral("B2*2")}));
}

TEST(SaveWorkbook, FailureIsReported) {
    Workbook book = Workbook::open(fixture(OPENPYXL));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("missing/out.xlsx"));
    try {
        book.save(out);
        FAIL() << "saved into a missing folder";
    } catch (const Error& error) {
        // The message must start with the fixed save-failure prefix followed by the path.
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("ブックを保存できません: ") + out));
    }
    EXPECT_FALSE(QFile::exists(out));
}

// A workbook that is being replaced must survive a write that fails half-way.
// A write that fails leaves no partial file behind; putting the workbook in place of an
// earlier one is the caller's step (write_replacing).
TEST(SaveWorkbook, FailedWriteLeavesNothing) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("book.xlsx"));
    // Two entries with the same name make write_zip throw.
    const std::vector<ZipEntry> clashing{{QStringLiteral("a.txt"), QByteArray("1")},
                                         {QStringLiteral("a.txt"), QByteArray("2")}};
    EXPECT_THROW(write_zip(out, clashing), Error);
    // The directory must be empty: not the workbook and not any temporary file, hidden entries
    // included.
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

}  // namespace
