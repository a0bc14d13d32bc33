/*
 * Tests how photo sheets are assembled from the shipped template workbook. It covers the name
 * helpers safe_sheet_name and normalize_output_path, the per-photo texts from photo_text_values,
 * and the page steps prepare_sheet, clone_page, write_photo_texts, clear_empty_frame_texts and
 * setup_page_view. The fixture runs those steps in that order: find the forms, strip the other
 * sheets, copy the form for the job, repeat page one for each further page, write the texts, clear
 * the unused frames, then set the print area and breaks. Results are read back through
 * ooxml::Worksheet as cell values, merges, styles and row breaks; one test also saves the book for
 * the external checkers.
 */
#include "core/sheet_assembly.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <tuple>

#include "core/ooxml/workbook.h"
#include "core/template_layout.h"
#include "support/build_checks.h"
#include "support/linux_tools.h"
#include "support/paths.h"
#include "support/processes.h"

using namespace photobook_core;

namespace {

// The template is read from the source tree, so these tests depend on that resource rather than on
// a generated file.
QString shipped_template() {
    return test_support::source_dir() + QStringLiteral("/resources/写真帳テンプレート.xlsx");
}

// Reduces a cell to text for comparison. An empty cell gives a null QString and any non-text value
// gives a marker, so a number where text was expected cannot pass as empty.
QString text_at(const ooxml::Worksheet& ws, int row, int col) {
    const ooxml::CellValue v = ws.cell(row, col);
    if (const auto* s = std::get_if<QString>(&v)) {
        return *s;
    }
    return std::holds_alternative<std::monostate>(v) ? QString() : QStringLiteral("<not text>");
}

bool is_empty(const ooxml::Worksheet& ws, int row, int col) {
    return std::holds_alternative<std::monostate>(ws.cell(row, col));
}

// The photos are named 写真1 … 写真n in one folder with no caption override, so each caption is
// derived from its file name. The kind defaults to the three-photo form.
SheetJob job_of(const QString& name, int photos, int kind = 3) {
    SheetJob job;
    job.sheet_name = name;
    job.kind = kind;
    job.major = QStringLiteral("橋梁補修");
    job.minor = QStringLiteral("橋台A");
    for (int i = 1; i <= photos; ++i) {
        job.photos.push_back({QStringLiteral("/photos/橋台A/写真%1.jpg").arg(i), std::nullopt});
    }
    return job;
}

// ---------------------------------------------------------------------------------------

struct SheetNameCase {
    const char* label;
    std::vector<const char*> existing;
    QString wanted;
    QString expected;
};

// Prints only the label, so gtest names each failing case instead of dumping the struct's bytes.
void PrintTo(const SheetNameCase& c, std::ostream* os) {
    *os << c.label;
}

class SafeSheetName : public ::testing::TestWithParam<SheetNameCase> {};

// Each case first copies a form under the existing names, so uniqueness is checked against real
// sheets. The template already holds 3枚帳票 and 2枚帳票.
TEST_P(SafeSheetName, IsValidAndUnique) {
    const SheetNameCase& c = GetParam();
    ooxml::Workbook wb = ooxml::Workbook::open(shipped_template());
    const ooxml::Worksheet form = *wb.sheet(QStringLiteral("3枚帳票"));
    for (const char* name : c.existing) {
        wb.copy_sheet(form, QString::fromUtf8(name));
    }
    EXPECT_EQ(safe_sheet_name(c.wanted, wb), c.expected);
}

// Thirty-one characters, the longest sheet name the format allows; name40 has nine more and is cut
// back to name31.
const QString name31 =
    QStringLiteral("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほま");
const QString name40 = name31 + QStringLiteral("みむめもやゆよらりる");
// 20 characters outside the basic plane take 40 UTF-16 units.
const QString astral20 = QString(QStringLiteral("𠮷")).repeated(20);

// Forbidden characters and apostrophes become _, as does a control character inside the name, and
// whitespace and control characters at either end are trimmed. A blank name becomes その他. A taken
// name, compared without case, gets the lowest free number from 2, and history counts as taken
// although no such sheet exists. For the last case, cutting at 30 UTF-16 units keeps 15 whole
// characters, where 31 would split a surrogate pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeSheetName,
    ::testing::Values(
        SheetNameCase{"forbidden", {}, QStringLiteral("現場:A/B"), QStringLiteral("現場_A_B")},
        SheetNameCase{"all_forbidden", {}, QStringLiteral("[a]*?\\"), QStringLiteral("_a____")},
        SheetNameCase{"blank", {}, QStringLiteral("  \t "), QStringLiteral("その他")},
        SheetNameCase{"trimmed", {}, QStringLiteral("  全景 "), QStringLiteral("全景")},
        SheetNameCase{"control",
                      {},
                      QStringLiteral("\t現場\x01"
                                     "A\n"),
                      QStringLiteral("現場_A")},
        SheetNameCase{"cut", {}, name40, name31},
        SheetNameCase{
            "numbered", {"現場", "現場2"}, QStringLiteral("現場"), QStringLiteral("現場3")},
        SheetNameCase{"case_ignored", {"Genba"}, QStringLiteral("GENBA"), QStringLiteral("GENBA2")},
        SheetNameCase{"form_name", {}, QStringLiteral("3枚帳票"), QStringLiteral("3枚帳票2")},
        SheetNameCase{"apostrophes", {}, QStringLiteral("'現場'"), QStringLiteral("_現場_")},
        SheetNameCase{"reserved", {}, QStringLiteral("history"), QStringLiteral("history2")},
        SheetNameCase{"surrogate_pair_kept_whole", {}, astral20, astral20.left(30)}),
    [](const auto& info) { return std::string(info.param.label); });

// A 31-character name has no room left, so its last character is dropped before 2 is appended.
TEST(SafeSheetNameLong, TakenFullLengthNameLosesItsLastCharacterForTheNumber) {
    ooxml::Workbook wb = ooxml::Workbook::open(shipped_template());
    wb.copy_sheet(*wb.sheet(QStringLiteral("3枚帳票")), name31);
    EXPECT_EQ(safe_sheet_name(name31, wb), name31.left(30) + QStringLiteral("2"));
}

// With S and S2 … S99 taken, lower-case s collides without regard to case and gets 100, so
// suffixes are not limited to two digits.
TEST(SafeSheetNameLong, NumberingGoesOnPast99) {
    ooxml::Workbook wb = ooxml::Workbook::open(shipped_template());
    const ooxml::Worksheet form = *wb.sheet(QStringLiteral("2枚帳票"));
    wb.copy_sheet(form, QStringLiteral("S"));
    for (int i = 2; i <= 99; ++i) {
        wb.copy_sheet(form, QStringLiteral("S%1").arg(i));
    }
    EXPECT_EQ(safe_sheet_name(QStringLiteral("s"), wb), QStringLiteral("s100"));
}

// ---------------------------------------------------------------------------------------

struct PathCase {
    QString in;
    QString out;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.in.toStdString();
}

class NormalizeOutputPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(NormalizeOutputPath, ForcesXlsx) {
    EXPECT_EQ(normalize_output_path(GetParam().in), GetParam().out);
}

// Any extension other than xlsx in any case is replaced, and a missing one is added. Dots in
// folder names and the leading dot of a hidden file do not count as an extension, and both
// separators mark where the file name starts.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeOutputPath,
    ::testing::Values(
        PathCase{QStringLiteral("写真帳.xlsm"), QStringLiteral("写真帳.xlsx")},
        PathCase{QStringLiteral("写真帳"), QStringLiteral("写真帳.xlsx")},
        PathCase{QStringLiteral("写真帳.XLSX"), QStringLiteral("写真帳.XLSX")},
        PathCase{QStringLiteral("report.old"), QStringLiteral("report.xlsx")},
        PathCase{QStringLiteral("/tmp/v1.2/写真帳"), QStringLiteral("/tmp/v1.2/写真帳.xlsx")},
        PathCase{QStringLiteral("D:\\工事.v2\\帳"), QStringLiteral("D:\\工事.v2\\帳.xlsx")},
        PathCase{QStringLiteral("/tmp/.hidden"), QStringLiteral("/tmp/.hidden.xlsx")},
        PathCase{QStringLiteral("a.b.xls"), QStringLiteral("a.b.xlsx")}));

// ---------------------------------------------------------------------------------------

struct TextCase {
    const char* label;
    QString file;
    std::optional<QString> caption;
    bool with_caption, with_minor, with_major, strip_dup;
    QString major, minor, caption_text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.label;
}

class PhotoTextValues : public ::testing::TestWithParam<TextCase> {};

// The entries come in the fixed order major, minor, caption, date, spare. With true as the last
// argument the spare entry is dropped and the date stays at index 3, which the date test below
// relies on.
TEST_P(PhotoTextValues, FollowTheJobsSwitches) {
    const TextCase& c = GetParam();
    SheetJob job;
    job.major = QStringLiteral("橋梁補修");
    job.minor = QStringLiteral("全景");
    job.with_caption = c.with_caption;
    job.with_minor = c.with_minor;
    job.with_major = c.with_major;
    job.strip_dup = c.strip_dup;
    const PhotoItem photo{QStringLiteral("/現場/全景/") + c.file, c.caption};

    const auto values = photo_text_values(job, photo, false);
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(values[0], std::make_pair(TextKind::major, c.major));
    EXPECT_EQ(values[1], std::make_pair(TextKind::minor, c.minor));
    EXPECT_EQ(values[2], std::make_pair(TextKind::caption, c.caption_text));
    EXPECT_EQ(values[3], std::make_pair(TextKind::date, QString()));
    EXPECT_EQ(values[4], std::make_pair(TextKind::spare, QString()));
    EXPECT_EQ(photo_text_values(job, photo, true).size(), 4u);
}

const QString major = QStringLiteral("橋梁補修");
const QString minor = QStringLiteral("全景");
// A caption given by the user wins even when it is empty or looks like a formula. A derived
// caption that equals the minor is cleared, but it is shown when the minor itself is switched off.
// Switching captions and the major off empties both entries.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhotoTextValues,
    ::testing::Values(TextCase{"derived", QStringLiteral("橋台A_2.jpg"), std::nullopt, true, true,
                               true, true, major, minor, QStringLiteral("橋台A")},
                      TextCase{"keep_dup", QStringLiteral("橋台A_2.jpg"), std::nullopt, true, true,
                               true, false, major, minor, QStringLiteral("橋台A_2")},
                      TextCase{"user_empty", QStringLiteral("橋台A_2.jpg"), QString(""), true, true,
                               true, true, major, minor, QString()},
                      TextCase{"user_text", QStringLiteral("橋台A_2.jpg"), QStringLiteral("=1+2"),
                               true, true, true, true, major, minor, QStringLiteral("=1+2")},
                      TextCase{"named_like_minor", QStringLiteral("全景_2.jpg"), std::nullopt, true,
                               true, true, true, major, minor, QString()},
                      TextCase{"named_like_minor_minor_off", QStringLiteral("全景_2.jpg"),
                               std::nullopt, true, false, true, true, major, QString(),
                               QStringLiteral("全景")},
                      TextCase{"captions_off", QStringLiteral("橋台A_2.jpg"), QStringLiteral("x"),
                               false, true, false, true, QString(), minor, QString()}),
    [](const auto& info) { return std::string(info.param.label); });

// The capture time is read from an example photo in the source tree. DateFormat supplies the
// prefix, the kanji date style and the hour:minute form, whose hour has no leading zero.
TEST(PhotoTextValuesDate, WritesTheCaptureDateInTheJobsFormat) {
    SheetJob job;
    job.with_datetime = true;
    job.date_format =
        DateFormat{QStringLiteral("撮影日："), QStringLiteral("kanji"), QStringLiteral("hm")};
    const PhotoItem photo{
        test_support::source_dir() + QStringLiteral("/examples/現場A/01_全景/全景_北側から.jpg"),
        std::nullopt};
    EXPECT_EQ(photo_text_values(job, photo, true)[3].second,
              QStringLiteral("撮影日：2026年5月14日 9:12"));
}

// ---------------------------------------------------------------------------------------

// The shipped 3枚帳票: frames A2:B10, A12:B20, A22:B30 with their texts in column D, 31 rows
// per page, printed up to column D, AA1 outside the print area.
class SevenPhotosOnThreePerPage : public ::testing::Test {
  protected:
    // The steps must run in this order. Sample texts are written before clone_page so the copies
    // carry them, and clear_empty_frame_texts needs the final page count to know which frames
    // remain unused.
    void SetUp() override {
        forms = find_form_templates(wb);
        strip_template_sheets(wb, forms);
        // prepare_sheet gives no value when the workbook has no form for the job's kind; otherwise
        // it returns the new sheet and its layout.
        auto prepared = prepare_sheet(wb, job, forms, result);
        ASSERT_TRUE(prepared);
        layout = prepared->second;
        ws.emplace(prepared->first);
        // Sample texts in the text cells of every frame, as a template may carry them.
        for (int first_row : {2, 12, 22}) {
            for (int k = 0; k <= 7; ++k) {
                ws->set_text(first_row + k, 4, QStringLiteral("（見本%1）").arg(k));
            }
        }
        ASSERT_EQ(layout.page_rows, 31);
        ASSERT_EQ(layout.print_right(), 4);
        // Seven photos at three per page give ceil(7 / 3) = 3 pages.
        total = total_pages(layout, 7);
        for (int p = 2; p <= total; ++p) {
            // Page p starts at row (p − 1) × 31 + 1, that is rows 32 and 63, and only columns up
            // to print_right (D) are copied.
            clone_page(*ws, layout.page_rows, (p - 1) * layout.page_rows + 1, layout.print_right());
        }
        for (int i = 0; i < 7; ++i) {
            write_photo_texts(*ws, layout, job, i);
        }
        clear_empty_frame_texts(*ws, layout, 7, total);
        setup_page_view(*ws, layout, total);
    }

    ooxml::Workbook wb = ooxml::Workbook::open(shipped_template());
    SheetJob job = job_of(QStringLiteral("橋台A"), 7);
    std::map<int, QString> forms;
    BuildResult result;
    SheetLayout layout;
    // Held in an optional because the sheet exists only after prepare_sheet has run in SetUp.
    std::optional<ooxml::Worksheet> ws;
    int total = 0;
};

// Rows 32–62 and 63–93 must repeat the heights of rows 1–31, the styles of columns C and D, and
// the merges of page one moved down by 31 or 62.
TEST_F(SevenPhotosOnThreePerPage, MakesThreePagesThatCopyPageOne) {
    EXPECT_EQ(total, 3);
    EXPECT_EQ(result.created_sheets, QStringList{QStringLiteral("橋台A")});
    EXPECT_EQ(ws->visibility(), ooxml::Visibility::Visible);
    const auto merged = ws->merged_ranges();
    for (int shift : {31, 62}) {
        for (int r = 1; r <= 31; ++r) {
            EXPECT_EQ(ws->row_height(r + shift), ws->row_height(r)) << r + shift;
            // The label and text columns; the frames' own borders differ once cleared.
            for (int c = 3; c <= 4; ++c) {
                EXPECT_EQ(ws->style_index(r + shift, c), ws->style_index(r, c))
                    << r + shift << "," << c;
            }
        }
        // Labels beside the frames repeat verbatim.
        EXPECT_EQ(text_at(*ws, shift + 3, 3), QStringLiteral("種　別"));
        for (const ooxml::CellRange& m :
             {ooxml::CellRange{2, 1, 10, 2}, ooxml::CellRange{6, 3, 8, 3},
              ooxml::CellRange{22, 1, 30, 2}, ooxml::CellRange{26, 4, 28, 4}}) {
            const ooxml::CellRange moved{m.first_row + shift, m.first_col, m.last_row + shift,
                                         m.last_col};
            EXPECT_NE(std::find(merged.begin(), merged.end(), moved), merged.end())
                << ooxml::range_ref_text(moved).toStdString();
        }
    }
    // The total pins the merge count, so a clone that added or dropped a merge anywhere would be
    // caught.
    EXPECT_EQ(merged.size(), 27u);
    // Nothing right of the print edge is repeated: the form kind stays on page 1 only.
    EXPECT_EQ(ws->cell(1, 27), ooxml::CellValue(3.0));
    EXPECT_TRUE(is_empty(*ws, 32, 27));
    EXPECT_TRUE(is_empty(*ws, 63, 27));
}

TEST_F(SevenPhotosOnThreePerPage, WritesTextsBesideEachPhotoAndClearsItsFrame) {
    // Photo 1 in frame 1 of page 1, photo 5 in frame 2 of page 2, photo 7 in frame 1 of
    // page 3 (row shift 62).
    for (const auto& [first_row, photo] :
         std::vector<std::pair<int, int>>{{2, 1}, {43, 5}, {64, 7}}) {
        EXPECT_EQ(text_at(*ws, first_row, 4), QStringLiteral("橋梁補修"));
        EXPECT_EQ(text_at(*ws, first_row + 1, 4), QStringLiteral("橋台A"));
        EXPECT_EQ(text_at(*ws, first_row + 3, 4), QStringLiteral("写真%1").arg(photo));
        EXPECT_TRUE(is_empty(*ws, first_row + 7, 4)) << "no date was asked for";
        EXPECT_TRUE(is_empty(*ws, first_row + 2, 4)) << "the spare cell of a used frame";
        EXPECT_TRUE(is_empty(*ws, first_row, 1)) << "placeholder of a used frame";
    }
    // The frames 2 and 3 of page 3 stay empty: placeholder kept, texts gone.
    for (int first_row : {74, 84}) {
        EXPECT_EQ(text_at(*ws, first_row, 1), QStringLiteral("写　真"));
        for (int row : {first_row, first_row + 1, first_row + 3, first_row + 7}) {
            EXPECT_TRUE(is_empty(*ws, row, 4)) << row;
        }
        EXPECT_EQ(text_at(*ws, first_row + 2, 4), QStringLiteral("（見本2）"));
        EXPECT_EQ(text_at(*ws, first_row + 4, 4), QStringLiteral("（見本4）"));
        EXPECT_EQ(text_at(*ws, first_row, 3), QStringLiteral("工　種"));
    }
}

TEST_F(SevenPhotosOnThreePerPage, PrintsEachPageOnASheetOfPaper) {
    // The print area covers all three pages, 3 × 31 = 93 rows, and a break follows the last row of
    // each page but the last.
    EXPECT_TRUE(ws->print_area().value_or(QString()).endsWith(QStringLiteral("$A$1:$D$93")))
        << ws->print_area().value_or(QString()).toStdString();
    EXPECT_EQ(ws->row_breaks(), (std::vector<int>{31, 62}));
}

TEST_F(SevenPhotosOnThreePerPage, SavesAWorkbookTheStrictCheckerAccepts) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python (the strict checker, openpyxl)"));
    // The form sheets are removed before saving, so only the job sheet remains; it is made active
    // at index 0.
    for (const auto& [kind, name] : forms) {
        wb.remove_sheet(*wb.sheet(name));
    }
    wb.set_active_sheet(0);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("seven.xlsx"));
    wb.save(out);
    const auto lint = test_support::lint_xlsx(out);
    EXPECT_EQ(lint.exit_code, 0) << lint.output.toStdString();
    // The expected borders show the used frames (A64, B72) without the frame border and the unused
    // frame (A74, B82) still with it.
    const auto checked = test_support::build::check_with_openpyxl(out, QStringLiteral(R"({
        "sheets": ["橋台A"], "active": 0,
        "per_sheet": {"橋台A": {"print_area": "A1:D93", "row_breaks": [31, 62],
            "page_break_preview": true,
            "cells": {"D64": "橋梁補修", "D67": "写真7", "A64": null, "A74": "写　真",
                      "D74": null, "D77": null, "D76": "（見本2）", "C74": "工　種"},
            "borders": {"A64": false, "B72": false, "A74": true, "B82": true}}}})"));
    EXPECT_EQ(checked.exit_code, 0) << checked.output.toStdString();
}

// Right of the shipped form (columns J to L), rows 1 to 31 make page 1; J30:J33 reaches
// below page 1 and so covers J32 and J33 of page 2, where J1:J2 cannot be repeated.
TEST(SheetAssembly, ClonePageKeepsValuesOutOfCoveredCellsAndRepeatsPageMerges) {
    ooxml::Workbook wb = ooxml::Workbook::open(shipped_template());
    ooxml::Worksheet ws =
        wb.copy_sheet(*wb.sheet(QStringLiteral("3枚帳票")), QStringLiteral("複写"));
    for (const auto& [row, col, text] : std::vector<std::tuple<int, int, const char*>>{
             {1, 10, "J1"}, {2, 10, "J2"}, {3, 10, "J3"}, {2, 11, "K2"}, {5, 12, "L5"}}) {
        ws.set_text(row, col, QString::fromUtf8(text));
    }
    ws.add_merged_range({30, 10, 33, 10});
    ws.add_merged_range({5, 11, 6, 12});
    ws.add_merged_range({1, 10, 2, 10});

    // max_col 0 copies every column, so J3 and K2 reach the copy at row 32. max_col 4 stops at D,
    // so nothing right of it is written at row 63. Merges of page one are repeated either way
    // (K5:L6 below), unless they cross the page's end or land on cells another merge already
    // covers.
    for (int max_col : {0, 4}) {
        SCOPED_TRACE(max_col);
        const int shift = max_col == 0 ? 31 : 62;
        clone_page(ws, 31, shift + 1, max_col);
        const struct {
            int row, col;
            QString text;
        } cells[] = {
            {32, 10, QString()},  // covered by J30:J33 on the first copy
            {33, 10, QString()},
            {shift + 3, 10, max_col == 0 ? QStringLiteral("J3") : QString()},
            {shift + 2, 11, max_col == 0 ? QStringLiteral("K2") : QString()},
            // L5 lies in K5:L6 of page 1: the copy covers it too.
            {shift + 5, 12, QString()},
        };
        for (const auto& c : cells) {
            EXPECT_EQ(text_at(ws, c.row, c.col), c.text) << c.row << "," << c.col;
        }
        const auto merged = ws.merged_ranges();
        const ooxml::CellRange repeated{shift + 5, 11, shift + 6, 12};
        EXPECT_NE(std::find(merged.begin(), merged.end(), repeated), merged.end());
        const ooxml::CellRange below{shift + 30, 10, shift + 33, 10};
        EXPECT_EQ(std::find(merged.begin(), merged.end(), below), merged.end());
        const ooxml::CellRange top{shift + 1, 10, shift + 2, 10};
        EXPECT_EQ(std::find(merged.begin(), merged.end(), top) != merged.end(), max_col != 0)
            << "J1:J2 is repeated only where J30:J33 does not reach";
    }
}

// Two photos on the two-photo form fill exactly one page. No break is added, and the print area
// ends with that page.
TEST(SheetAssembly, ExactlyOnePageOfPhotosHasNoPageBreak) {
    ooxml::Workbook wb = ooxml::Workbook::open(shipped_template());
    const auto forms = find_form_templates(wb);
    BuildResult result;
    const SheetJob job = job_of(QStringLiteral("全景"), 2, 2);
    auto [ws, layout] = *prepare_sheet(wb, job, forms, result);
    const int total = total_pages(layout, 2);
    EXPECT_EQ(total, 1);
    setup_page_view(ws, layout, total);
    EXPECT_TRUE(ws.row_breaks().empty());
    EXPECT_TRUE(ws.print_area().value_or(QString()).endsWith(QStringLiteral("$A$1:$D$21")));
}

// There is no form of kind 4, so prepare_sheet gives no value. Nothing is recorded as created, and
// the workbook still has just its two form sheets.
TEST(SheetAssembly, PrepareSheetNeedsAFormOfTheJobsKind) {
    ooxml::Workbook wb = ooxml::Workbook::open(shipped_template());
    const auto forms = find_form_templates(wb);
    BuildResult result;
    EXPECT_FALSE(prepare_sheet(wb, job_of(QStringLiteral("四枚"), 1, 4), forms, result));
    EXPECT_TRUE(result.created_sheets.isEmpty());
    EXPECT_EQ(wb.sheets().size(), 2u);
}

// Every sheet missing from forms is removed, including the 2枚帳票 form itself, because only kind 3
// is listed.
TEST(SheetAssembly, StripKeepsOnlyTheFormSheets) {
    ooxml::Workbook wb = ooxml::Workbook::open(shipped_template());
    wb.copy_sheet(*wb.sheet(QStringLiteral("2枚帳票")), QStringLiteral("メモ"));
    const std::map<int, QString> forms{{3, QStringLiteral("3枚帳票")}};
    strip_template_sheets(wb, forms);
    ASSERT_EQ(wb.sheets().size(), 1u);
    EXPECT_EQ(wb.sheets()[0].name(), QStringLiteral("3枚帳票"));
}

// A two-column form with the title marker spanning both columns: the title is written once
// per page, from the first photo of that page, and nowhere beside the frames.
TEST(SheetAssembly, PageLabelsTakeTheFirstPhotoOfTheirPage) {
    ooxml::Workbook wb = ooxml::Workbook::open(shipped_template());
    ooxml::Worksheet ws =
        wb.copy_sheet(*wb.sheet(QStringLiteral("2枚帳票")), QStringLiteral("二列"));
    // A hand-made layout of 20-row pages with two frames side by side. Captions go to row 12 in
    // columns A and E, and the major goes once per page to A1 as a page label.
    SheetLayout layout;
    layout.kind = 2;
    layout.per_page = 2;
    layout.page_rows = 20;
    layout.labelled = true;
    layout.slots = {Slot{3, 10, 1, 3, {{TextKind::caption, {12, 1}}}},
                    Slot{3, 10, 5, 7, {{TextKind::caption, {12, 5}}}}};
    layout.page_labels = {{TextKind::major, {1, 1}}};

    SheetJob job;
    job.major = QStringLiteral("題");
    for (const char* name : {"一.jpg", "二.jpg", "三.jpg"}) {
        job.photos.push_back({QStringLiteral("/p/") + QString::fromUtf8(name), std::nullopt});
    }
    for (int i = 0; i < 3; ++i) {
        write_photo_texts(ws, layout, job, i);
    }
    // Photo 3 falls on page two, so the page label repeats at row 1 + 20 = 21 and its caption
    // lands at row 12 + 20 = 32.
    EXPECT_EQ(text_at(ws, 1, 1), QStringLiteral("題"));
    EXPECT_EQ(text_at(ws, 21, 1), QStringLiteral("題"));
    EXPECT_EQ(text_at(ws, 12, 1), QStringLiteral("一"));
    EXPECT_EQ(text_at(ws, 12, 5), QStringLiteral("二"));
    EXPECT_EQ(text_at(ws, 32, 1), QStringLiteral("三"));
    // The title has a page label, so its default place beside the frame stays untouched.
    EXPECT_TRUE(is_empty(ws, 3, 9));
    EXPECT_TRUE(is_empty(ws, 23, 5));
}

}  // namespace
