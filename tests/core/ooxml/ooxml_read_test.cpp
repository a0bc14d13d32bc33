/*
 * Opens the fixture workbooks from each producer and checks what the reader returns: cell values
 * as stored, sheet names and visibility, layout measures, print areas and row breaks.
 * Parameterized suites run one test body over a table of fixture, sheet and expected value. The
 * damage and oddity cases read the crafted fixture's zip entries, edit them in memory, zip them
 * into a temporary directory and open that copy, so the fixture file itself is never changed. The
 * last tests use the zip layer alone: a deterministic round trip, an entry built from pieces, and
 * a write that fails.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "base/error.h"
#include "core/ooxml/ooxml_test_util.h"
#include "core/ooxml/workbook.h"
#include "core/ooxml/zip_archive.h"

#include "support/linux_tools.h"

using namespace ooxml;
using base::Error;
using namespace ooxml_test;

namespace {

// One expected cell: the fixture, the sheet name, the A1 reference as text and the value the
// reader should return for it.
struct CellCase {
    QString book;
    QString sheet;
    const char* ref;
    CellValue expected;
};

// gtest finds this printer for the parameter type, so a failing case is named as book, sheet!ref
// instead of a dump of the struct's bytes.
void PrintTo(const CellCase& c, std::ostream* os) {
    *os << c.book.toStdString() << " " << c.sheet.toStdString() << "!" << c.ref;
}

class CellValues : public testing::TestWithParam<CellCase> {};

TEST_P(CellValues, ReadAsStored) {
    const CellCase& c = GetParam();
    Workbook book = Workbook::open(fixture(c.book));
    auto sheet = book.sheet(c.sheet);
    ASSERT_TRUE(sheet);
    // The reference goes through parse_cell_ref, so a typo in the table fails this assertion
    // instead of quietly reading some other cell.
    const auto ref = parse_cell_ref(QString::fromLatin1(c.ref));
    ASSERT_TRUE(ref);
    const CellValue value = sheet->cell(ref->row, ref->col);
    // describe prints the kind of value as well as its content, so a number and a text with the
    // same digits are told apart in the failure message.
    EXPECT_EQ(value, c.expected) << ooxml_test::describe(value).toStdString();
}

// A3 must stay the text 00123 and not become the number 123. B1 lies inside the A1:C1 merge and
// Z999 lies below every stored row, and both read as empty. AA1 is the cell that makes max_column
// 27 further down.
INSTANTIATE_TEST_SUITE_P(
    Producers, CellValues,
    testing::Values(
        // openpyxl: inline strings (one of them rich text with a phonetic guide), numbers,
        // booleans and a formula without a cached result.
        CellCase{OPENPYXL, FORM, "A1", QStringLiteral("タイトル")},
        CellCase{OPENPYXL, FORM, "B2", QStringLiteral("赤青 ")},
        CellCase{OPENPYXL, FORM, "A3", QStringLiteral("00123")},
        CellCase{OPENPYXL, FORM, "AA1", 3.0}, CellCase{OPENPYXL, FORM, "C7", 1.5},
        CellCase{OPENPYXL, FORM, "A7", Formula{QStringLiteral("SUM(A5:A6)")}},
        CellCase{OPENPYXL, FORM, "B7", true}, CellCase{OPENPYXL, FORM, "D7", false},
        CellCase{OPENPYXL, FORM, "B1", std::monostate{}},
        CellCase{OPENPYXL, FORM, "Z999", std::monostate{}},
        // LibreOffice: shared strings with rich runs, formulas with cached results.
        CellCase{LIBREOFFICE, FORM, "B2", QStringLiteral("赤青 ")},
        CellCase{LIBREOFFICE, FORM, "A3", QStringLiteral("00123")},
        CellCase{LIBREOFFICE, FORM, "A7", Formula{QStringLiteral("SUM(A5:A6)")}},
        CellCase{LIBREOFFICE, FORM, "AA1", 3.0},
        CellCase{LIBREOFFICE, QStringLiteral("Data"), "A1", 1.0},
        // Prefixed elements, a shared formula, an error value, escapes in shared strings.
        CellCase{CRAFTED, QStringLiteral("Form"), "A1", QStringLiteral("見出し")},
        CellCase{CRAFTED, QStringLiteral("Form"), "B1", QStringLiteral("インライン")},
        CellCase{CRAFTED, QStringLiteral("Form"), "A3", Formula{QStringLiteral("A2*2")}},
        // A member of a shared formula group reads as its own formula, as openpyxl reads it.
        CellCase{CRAFTED, QStringLiteral("Form"), "B3", Formula{QStringLiteral("B2*2")}},
        CellCase{CRAFTED, QStringLiteral("Form"), "A4", CellError{QStringLiteral("#N/A")}},
        CellCase{CRAFTED, QStringLiteral("Form"), "B4", QStringLiteral("改行\rあり")},
        CellCase{CRAFTED, QStringLiteral("Second"), "A1", 42.0}));

// The expected sheets in workbook order with their visibility. The whole vector is compared, so
// count and order count as much as each name.
struct SheetCase {
    QString book;
    std::vector<std::pair<QString, Visibility>> sheets;
};

class SheetLists : public testing::TestWithParam<SheetCase> {};

TEST_P(SheetLists, NamesAndVisibilityInOrder) {
    Workbook book = Workbook::open(fixture(GetParam().book));
    std::vector<std::pair<QString, Visibility>> found;
    for (const Worksheet& sheet : book.sheets()) {
        found.emplace_back(sheet.name(), sheet.visibility());
    }
    EXPECT_EQ(found, GetParam().sheets);
}

INSTANTIATE_TEST_SUITE_P(
    Producers, SheetLists,
    testing::Values(SheetCase{OPENPYXL,
                              {{FORM, Visibility::Visible},
                               {QStringLiteral("Hidden"), Visibility::Hidden},
                               {QStringLiteral("Secret"), Visibility::VeryHidden},
                               {QStringLiteral("Data"), Visibility::Visible}}},
                    // LibreOffice keeps no difference between hidden and very hidden.
                    SheetCase{LIBREOFFICE,
                              {{FORM, Visibility::Visible},
                               {QStringLiteral("Hidden"), Visibility::Hidden},
                               {QStringLiteral("Secret"), Visibility::Hidden},
                               {QStringLiteral("Data"), Visibility::Visible}}},
                    SheetCase{CRAFTED,
                              {{QStringLiteral("Form"), Visibility::Visible},
                               {QStringLiteral("Second"), Visibility::Visible}}}));

class FormLayout : public testing::TestWithParam<QString> {};

// Everything the template analysis measures, from both producers of the same workbook.
TEST_P(FormLayout, MergesHeightsColumnsPrintSetup) {
    // The parameter is the fixture file name. The same expectations hold for both producers,
    // except where max_row differs.
    Workbook book = Workbook::open(fixture(GetParam()));
    Worksheet sheet = *book.sheet(FORM);
    // Merges come back as first row, first column, last row, last column, in this order: A1:C1 and
    // A20:B21.
    EXPECT_EQ(sheet.merged_ranges(), (std::vector<CellRange>{{1, 1, 1, 3}, {20, 1, 21, 2}}));
    EXPECT_EQ(sheet.row_height(2), 30.0);
    EXPECT_EQ(sheet.row_height(4), 12.75);
    std::vector<ColumnDef> columns = sheet.column_defs();
    // Only columns with a definition of their own are listed: column B with width 20 and not
    // hidden, then column E, hidden.
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].min, 2);
    EXPECT_EQ(columns[0].max, 2);
    EXPECT_EQ(columns[0].width, 20.0);
    EXPECT_FALSE(columns[0].hidden);
    EXPECT_EQ(columns[1].min, 5);
    EXPECT_TRUE(columns[1].hidden);
    EXPECT_EQ(sheet.default_col_width(), 10.5);
    // openpyxl writes the merged rows 20 and 21 without cells, LibreOffice with them.
    EXPECT_EQ(sheet.max_row(), GetParam() == LIBREOFFICE ? 21 : 7);
    // Column 27 is AA, which holds the number 3 read above.
    EXPECT_EQ(sheet.max_column(), 27);
    // A1 carries a style index other than 0, while A3 has the default index 0.
    EXPECT_EQ(sheet.style_index(1, 1) != 0, true);
    EXPECT_EQ(sheet.style_index(3, 1), 0);
    // Each print area belongs to its own sheet, whatever the quoting of the name.
    const QString area = sheet.print_area().value_or(QString());
    EXPECT_TRUE(area == QStringLiteral("'3枚帳票'!$A$1:$I$56") ||
                area == QStringLiteral("3枚帳票!$A$1:$I$56"))
        << area.toStdString();
    // A sheet without a print area of its own gives no value. It does not fall back to the form's
    // area.
    EXPECT_FALSE(book.sheet(QStringLiteral("Hidden"))->print_area());
    // Only the end of the text is checked, so Data's area passes with the sheet name quoted or
    // bare.
    EXPECT_TRUE(book.sheet(QStringLiteral("Data"))->print_area()->endsWith(u"!$A$1:$B$2"));
}

INSTANTIATE_TEST_SUITE_P(Producers, FormLayout, testing::Values(OPENPYXL, LIBREOFFICE));

// The crafted package uses prefixed element names and absolute relationship targets, and must
// still give the same kinds of answers as the plain producers.
TEST(ReadWorkbook, PrefixedPackageWithAbsoluteTargets) {
    Workbook book = Workbook::open(fixture(CRAFTED));
    Worksheet form = *book.sheet(QStringLiteral("Form"));
    EXPECT_EQ(form.merged_ranges(), (std::vector<CellRange>{{1, 3, 2, 4}}));
    EXPECT_EQ(form.row_height(1), 24.0);
    // A row without a stored height gives no value rather than a default number. The same holds
    // for the default column width below.
    EXPECT_FALSE(form.row_height(2));
    EXPECT_EQ(form.column_defs().at(0).width, 12.5);
    EXPECT_FALSE(form.default_col_width());
    EXPECT_EQ(form.print_area(), QStringLiteral("Form!$A$1:$D$10"));
    EXPECT_EQ(book.sheet(QStringLiteral("Second"))->print_area(),
              QStringLiteral("Second!$A$1:$B$2"));
    EXPECT_EQ(form.style_index(1, 1), 1);
    // has_sheet_name ignores case, so FORM matches Form. sheet() needs the exact name and finds
    // nothing for form.
    EXPECT_TRUE(book.has_sheet_name(QStringLiteral("FORM")));
    EXPECT_FALSE(book.has_sheet_name(QStringLiteral("Form2")));
    EXPECT_FALSE(book.sheet(QStringLiteral("form")));
}

TEST(ReadWorkbook, RowBreaks) {
    Workbook book = Workbook::open(fixture(OPENPYXL));
    // The form stores a single row break at 10. A sheet without breaks gives an empty vector
    // rather than an error.
    EXPECT_EQ(book.sheet(FORM)->row_breaks(), std::vector<int>{10});
    EXPECT_TRUE(book.sheet(QStringLiteral("Data"))->row_breaks().empty());
}

// A damaged package or part is an Error naming the file, never a crash.
struct DamageCase {
    // what names the case and also becomes the gtest name. damage edits the list of entries before
    // they are zipped again.
    const char* what;
    std::function<void(std::vector<ZipEntry>&)> damage;
};

class DamagedPackages : public testing::TestWithParam<DamageCase> {};

// Sets the data of every entry with that name. A name that is not present changes nothing, so a
// typo leaves the package intact and the case then fails for the wrong reason.
void replace_entry(std::vector<ZipEntry>& entries, const char* name, const QByteArray& data) {
    for (ZipEntry& entry : entries) {
        if (entry.name == QLatin1String(name)) {
            entry.data = data;
        }
    }
}

// Removes every entry with that name.
void drop_entry(std::vector<ZipEntry>& entries, const char* name) {
    std::erase_if(entries, [&](const ZipEntry& e) { return e.name == QLatin1String(name); });
}

TEST_P(DamagedPackages, OpenThrowsError) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged.xlsx"));
    // Each case starts from a fresh read of the crafted fixture, so no case sees another's damage.
    std::vector<ZipEntry> entries = read_zip(fixture(CRAFTED));
    GetParam().damage(entries);
    write_zip(path, entries);
    try {
        Workbook::open(path);
        FAIL() << "opened a damaged package";
    } catch (const Error& error) {
        // The message must start with the fixed open-failure prefix followed by the exact path,
        // which shows that the error names the file.
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("ブックを開けません: ") + path))
            << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Parts, DamagedPackages,
    testing::Values(
        DamageCase{"truncated worksheet",
                   [](auto& e) {
                       // A prefixed worksheet element cut off in the middle of a tag, so the XML
                       // ends early.
                       replace_entry(e, "xl/worksheets/sheetA.xml",
                                     "<x:worksheet xmlns:x=\"a\"><x:sheetD");
                   }},
        DamageCase{"workbook not XML",
                   [](auto& e) { replace_entry(e, "xl/workbook.xml", "\x01\x02"); }},
        DamageCase{"sheet part missing",
                   [](auto& e) { drop_entry(e, "xl/worksheets/sheetB.xml"); }},
        DamageCase{"no package relationships", [](auto& e) { drop_entry(e, "_rels/.rels"); }},
        DamageCase{"no content types", [](auto& e) { drop_entry(e, "[Content_Types].xml"); }},
        DamageCase{"broken shared strings",
                   [](auto& e) { replace_entry(e, "xl/sharedStrings.xml", "<sst><si>"); }},
        // Cells refer into these by number; a new empty part would leave them dangling.
        DamageCase{"shared strings part missing",
                   [](auto& e) { drop_entry(e, "xl/sharedStrings.xml"); }},
        DamageCase{"styles part missing", [](auto& e) { drop_entry(e, "xl/styles.xml"); }},
        DamageCase{"wrong root",
                   [](auto& e) { replace_entry(e, "xl/workbook.xml", "<html xmlns=\"x\"/>"); }}),
    [](const auto& info) {
        // gtest test names must not contain spaces. These case names hold only letters and spaces,
        // so replacing the spaces is enough.
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Unlike replace_entry, this asserts that the text to change is there, so a changed fixture fails
// loudly instead of testing an unchanged package. An ASSERT in a void helper returns only from the
// helper; the calling test goes on.
void edit_entry(std::vector<ZipEntry>& entries, const char* name, const char* from,
                const char* to) {
    for (ZipEntry& entry : entries) {
        if (entry.name == QLatin1String(name)) {
            ASSERT_TRUE(entry.data.contains(from)) << name << ": " << from;
            // QByteArray::replace changes every occurrence of from, not only the first.
            entry.data.replace(from, to);
        }
    }
}

// Oddities of a package that is still readable: the workbook opens, edits and saves into a
// package that passes the strict checker.
class OddPackages : public testing::TestWithParam<DamageCase> {};

TEST_P(OddPackages, OpenEditAndSaveCleanly) {
    KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python with openpyxl"));
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("odd.xlsx"));
    const QString out = dir.filePath(QStringLiteral("out.xlsx"));
    std::vector<ZipEntry> entries = read_zip(fixture(CRAFTED));
    GetParam().damage(entries);
    write_zip(in, entries);
    {
        Workbook book = Workbook::open(in);
        Worksheet form = *book.sheet(QStringLiteral("Form"));
        // The copy, the cell edits, the sheet removal and the save each run on the odd package,
        // and all of them must succeed.
        Worksheet copy = book.copy_sheet(form, QStringLiteral("Copy"));
        copy.set_text(5, 1, QStringLiteral("text"));
        form.set_number(4, 6, 1);
        book.remove_sheet(*book.sheet(QStringLiteral("Second")));
        book.save(out);
    }
    // The strict checker must accept the saved package with exit code 0.
    const auto result = test_support::lint_xlsx(out);
    EXPECT_EQ(result.exit_code, 0) << result.output.toStdString();
    // openpyxl must see Second gone, Copy after Form, and the text written into the copy's A5.
    const auto check =
        openpyxl(out, QStringLiteral("wb = openpyxl.load_workbook(sys.argv[1])\n"
                                     "print(wb.sheetnames, wb['Copy']['A5'].value)"));
    EXPECT_EQ(check.output.trimmed(), QStringLiteral("['Form', 'Copy'] text"))
        << check.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Parts, OddPackages,
    testing::Values(DamageCase{"entries outside the package",
                               [](auto& e) {
                                   // One name climbs out of the package, one is absolute and one
                                   // has a doubled slash. Opening and saving must still succeed.
                                   e.push_back({QStringLiteral("../evil.xml"), "<a/>"});
                                   e.push_back({QStringLiteral("/xl/abs.xml"), "<a/>"});
                                   e.push_back({QStringLiteral("xl//twice.xml"), "<a/>"});
                               }},
                    DamageCase{"content-type override without a part name",
                               [](auto& e) {
                                   // One Override has no PartName at all and the other has an
                                   // empty one.
                                   edit_entry(
                                       e, "[Content_Types].xml", "</Types>",
                                       "<Override ContentType=\"a/b\"/><Override PartName=\"\" "
                                       "ContentType=\"a/b\"/></Types>");
                               }},
                    DamageCase{
                        "cell references off the sheet",
                        [](auto& e) {
                            // Row 0 and column XFE are off the sheet, the same values
                            // parse_cell_ref refuses.
                            edit_entry(e, "xl/worksheets/sheetA.xml", "r=\"A2\"", "r=\"A0\"");
                            edit_entry(e, "xl/worksheets/sheetA.xml", "r=\"B2\"", "r=\"XFE2\"");
                        }}),
    [](const auto& info) {
        std::string name = info.param.what;
        // These names contain a hyphen, so every character that is not a letter or digit becomes
        // an underscore.
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

// An archive whose directory claims an entry larger than any workbook part is refused
// before anything is allocated for it.
TEST(ReadWorkbook, EntryOfImpossibleSize) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.xlsx"));
    // The fixture is first rewritten by write_zip, so the archive has the layout this code writes.
    write_zip(path, read_zip(fixture(CRAFTED)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The central directory record of the first entry: its uncompressed size is at 24.
    const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(central, 0);
    // Only the central directory is changed. The local header still holds the real size, so the
    // reader has to judge by the directory.
    bytes.replace(central + 24, 4, QByteArray("\xf0\xff\xff\xff", 4));
    // readAll left the position at the end, so it moves back to the start. The length is
    // unchanged, so the bytes overwrite the file in place.
    file.seek(0);
    file.write(bytes);
    file.close();
    try {
        Workbook::open(path);
        FAIL() << "opened an archive with an impossible entry";
    } catch (const Error& error) {
        // The check looks for the fixed phrase of the size error somewhere in the message, not for
        // a prefix.
        EXPECT_TRUE(error.message().contains(QStringLiteral("大きすぎるか壊れています")))
            << error.what();
    }
}

// Three ways for a file to be no package: plain text, a real package cut to its first 1000 bytes,
// and a path that does not exist. Each must throw Error.
TEST(ReadWorkbook, FilesThatAreNoPackage) {
    QTemporaryDir dir;
    const QString text_file = dir.filePath(QStringLiteral("text.xlsx"));
    QFile file(text_file);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a zip at all");
    file.close();
    QFile truncated_source(fixture(CRAFTED));
    ASSERT_TRUE(truncated_source.open(QIODevice::ReadOnly));
    const QString truncated = dir.filePath(QStringLiteral("truncated.xlsx"));
    QFile out(truncated);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(truncated_source.readAll().left(1000));
    out.close();
    for (const QString& path :
         {text_file, truncated, dir.filePath(QStringLiteral("missing.xlsx"))}) {
        EXPECT_THROW(Workbook::open(path), Error) << path.toStdString();
    }
}

TEST(ZipArchive, RoundTripIsDeterministic) {
    QTemporaryDir dir;
    // A compressible text, a binary entry under a folder name with non-ASCII characters, and an
    // empty entry.
    const std::vector<ZipEntry> entries = {
        {QStringLiteral("a.txt"), QByteArray(5000, 'a')},
        {QStringLiteral("フォルダ/b.bin"), QByteArray("\0\1\2", 3)},
        {QStringLiteral("empty"), QByteArray()}};
    const QString first = dir.filePath(QStringLiteral("1.zip"));
    const QString second = dir.filePath(QStringLiteral("2.zip"));
    write_zip(first, entries);
    write_zip(second, entries);
    const std::vector<ZipEntry> back = read_zip(first);
    ASSERT_EQ(back.size(), entries.size());
    // Entries come back in the order they were written, with names and data unchanged.
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].name, entries[i].name);
        EXPECT_EQ(back[i].data, entries[i].data);
    }
    // Two archives written from the same entries must be byte for byte the same.
    QFile a(first), b(second);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray bytes = a.readAll();
    EXPECT_EQ(bytes, b.readAll());
    // 5000 repeated bytes fit in well under 1000 only if the entry is compressed rather than
    // stored.
    EXPECT_LT(bytes.size(), 1000) << "entries are compressed";
}

// An entry can be written from pieces, some in memory and some waiting in a spill file.
TEST(ZipArchive, EntryMadeOfPieces) {
    QTemporaryDir dir;
    const auto spill = std::make_shared<SpillFile>();
    // Unrelated bytes go in first so that the piece's offset is not 0. append returns where the
    // appended data starts.
    spill->append("unrelated");
    const QByteArray middle(100000, 'm');
    const qint64 at = spill->append(middle);
    // data is left empty; the pieces alone supply the content.
    ZipEntry entry{QStringLiteral("pieces.xml"), QByteArray()};
    // The first and last pieces hold bytes, the second a range of the spill file (file, offset,
    // length), and the third nothing. The read-back shows they are joined in order and that the
    // empty piece adds no bytes.
    entry.pieces = {{QByteArray("<head>"), {}},
                    {QByteArray(), {spill, at, middle.size()}},
                    {QByteArray(), {}},
                    {QByteArray("</head>"), {}}};
    const QString path = dir.filePath(QStringLiteral("p.zip"));
    write_zip(path, {entry, {QStringLiteral("plain"), QByteArray("x")}});
    const std::vector<ZipEntry> back = read_zip(path);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].data, QByteArray("<head>") + middle + QByteArray("</head>"));
    EXPECT_EQ(back[1].data, QByteArray("x"));
}

TEST(ZipArchive, FailedWriteLeavesNoFile) {
    QTemporaryDir dir;
    // The folders on the path do not exist, so the write throws, and no file may be left at that
    // path.
    const QString path = dir.filePath(QStringLiteral("no/such/folder/out.zip"));
    EXPECT_THROW(write_zip(path, {{QStringLiteral("a"), QByteArray("x")}}), Error);
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
