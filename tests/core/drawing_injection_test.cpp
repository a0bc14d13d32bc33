/*
 * Checks inject_drawings, which gives the named worksheets of an ooxml::Workbook pictures linked
 * to files outside the package. It also checks link_target_for, which turns a photo path into the
 * file URL stored in each link. Small workbooks are written by hand, opened, given pictures,
 * saved, and read back part by part. The drawing and relationship parts are compared byte for byte
 * with text built here, while worksheets are inspected through outline. InjectionTest instead uses
 * a richer workbook made by an external script, and has each saved file checked by a linter and by
 * a loader script.
 */
#include "core/drawing_injection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <pugixml.hpp>

#include "base/error.h"
#include "core/ooxml/workbook.h"
#include "core/ooxml/zip_archive.h"
#include "support/linux_tools.h"
#include "support/picture_fixtures.h"
#include "support/processes.h"

using photobook_core::PictureAnchor;

namespace {

// Every expected part begins with this standalone declaration and a newline, so the byte
// comparisons depend on it exactly.
const QByteArray DECLARATION = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                               "\n";
// The relationships namespace, used both in the parts written and in checking that the r prefix is
// bound to it.
const QByteArray NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Anchors picture k from column 1, row k to column 7, row 18+k, with fixed offsets and size. Only
// the rows and the link target change with k.
PictureAnchor picture(const QString& target, int k = 1) {
    return PictureAnchor{1, 0, k, 107156, 7, 0, 18 + k, 64294, 3829050, 2871788, target};
}

// Makes pictures 1 to count with targets /photos/p1.jpg upward, so picture k is expected to link
// as rIdk to pk.jpg.
std::vector<PictureAnchor> pictures(int count) {
    std::vector<PictureAnchor> items;
    for (int k = 1; k <= count; ++k) {
        items.push_back(picture(QStringLiteral("/photos/p%1.jpg").arg(k), k));
    }
    return items;
}

// Parts are compared as std::string, so a failed comparison prints both texts.
std::string text(const QByteArray& bytes) {
    return bytes.toStdString();
}

// Maps each part name in the saved zip to its bytes; if a name repeated, the later entry would
// replace the earlier one.
std::map<QString, QByteArray> read_package(const QString& path) {
    std::map<QString, QByteArray> parts;
    for (ooxml::ZipEntry& entry : ooxml::read_zip(path)) {
        parts[entry.name] = entry.data;
    }
    return parts;
}

// The smallest workbook: one sheet "S", with the worksheet part given.
void write_small_book(const QString& path, const QByteArray& sheet,
                      const QByteArray& workbook_ns = "") {
    // With a prefix such as x, every workbook element is written as x:name and the namespace is
    // declared as xmlns:x. Without a prefix it is the default namespace.
    const QByteArray p = workbook_ns.isEmpty() ? QByteArray() : workbook_ns + ":";
    const QByteArray xmlns = workbook_ns.isEmpty() ? QByteArray("xmlns") : "xmlns:" + workbook_ns;
    // Writes five parts: the content types, the root relationships pointing to the workbook, the
    // workbook with sheet S as rId1, the workbook relationships mapping rId1 to sheet1.xml, and
    // the given sheet. No drawing part or override exists yet, so injection must add all of them.
    ooxml::write_zip(
        path,
        {{QStringLiteral("[Content_Types].xml"),
          DECLARATION +
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" "
              "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" "
              "ContentType=\"application/"
              "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
              "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
              "ContentType=\"application/"
              "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>"},
         {QStringLiteral("_rels/.rels"),
          DECLARATION +
              "<Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"" +
              NS_R + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
         {QStringLiteral("xl/workbook.xml"),
          DECLARATION + "<" + p + "workbook " + xmlns +
              "=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + NS_R +
              "\"><" + p + "sheets><" + p + "sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></" + p +
              "sheets></" + p + "workbook>"},
         {QStringLiteral("xl/_rels/workbook.xml.rels"),
          DECLARATION +
              "<Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"" +
              NS_R + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
}

// A worksheet with only an empty sheetData, so the drawing element has no later siblings to be
// placed before.
const QByteArray PLAIN_SHEET =
    DECLARATION +
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<sheetData/></worksheet>";

// Saves a small workbook whose sheet S got the items as linked pictures; the saved parts.
std::map<QString, QByteArray> saved_with_links(const std::vector<PictureAnchor>& items,
                                               const QByteArray& sheet = PLAIN_SHEET,
                                               const QByteArray& workbook_ns = "") {
    // The directory lives only for this call, so the saved parts are read into memory before it is
    // removed.
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("book.xlsx"));
    const QString out = dir.filePath(QStringLiteral("out.xlsx"));
    write_small_book(book, sheet, workbook_ns);
    ooxml::Workbook wb = ooxml::Workbook::open(book);
    // The plan names only sheet S, the one sheet this workbook has.
    photobook_core::inject_drawings(wb, {{QStringLiteral("S"), items}});
    wb.save(out);
    return read_package(out);
}

TEST(DrawingParts, DrawingAndRelationshipsAreWrittenExactly) {
#ifdef _WIN32
    const QString first_path = QStringLiteral("D:\\写真 帳\\01 現場\\橋台A_2.jpg");
    const QString second_path = QStringLiteral("D:\\A&B <1>\"q\".jpg");
    const QByteArray first_target = "file:///D:\\写真%20帳\\01%20現場\\橋台A_2.jpg";
    const QByteArray second_target = "file:///D:\\A&amp;B%20&lt;1>&quot;q&quot;.jpg";
#else
    const QString first_path = QStringLiteral("/写真 帳/01 現場/橋台A_2.jpg");
    const QString second_path = QStringLiteral("/photos/A&B <1>\"q\".jpg");
    const QByteArray first_target = "file:///写真%20帳/01%20現場/橋台A_2.jpg";
    const QByteArray second_target = "file:///photos/A&amp;B%20&lt;1>&quot;q&quot;.jpg";
#endif
    // The second anchor has column offsets, zero row offsets and a portrait size, with cy greater
    // than cx.
    const std::vector<PictureAnchor> items = {
        PictureAnchor{1, 0, 1, 107156, 7, 0, 18, 64294, 3829050, 2871788, first_path},
        PictureAnchor{1, 757237, 58, 0, 5, 519112, 76, 0, 2314575, 3086100, second_path},
    };

    // Pictures are numbered from 1 in order: cNvPr gets the number plus one, the name is Picture
    // n, and a:blip carries r:link="rIdn". r:link is a link, not an embed, so no image is stored.
    // Both offsets in a:xfrm are zero.
    const QByteArray drawing =
        DECLARATION +
        R"(<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" )"
        R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<xdr:twoCellAnchor editAs="twoCell">)"
        R"(<xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>107156</xdr:rowOff></xdr:from>)"
        R"(<xdr:to><xdr:col>7</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>18</xdr:row><xdr:rowOff>64294</xdr:rowOff></xdr:to>)"
        R"(<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="Picture 1"/><xdr:cNvPicPr><a:picLocks noChangeAspect="1"/></xdr:cNvPicPr></xdr:nvPicPr>)"
        R"(<xdr:blipFill><a:blip r:link="rId1"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>)"
        R"(<xdr:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="3829050" cy="2871788"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr>)"
        R"(</xdr:pic><xdr:clientData/></xdr:twoCellAnchor>)"
        R"(<xdr:twoCellAnchor editAs="twoCell">)"
        R"(<xdr:from><xdr:col>1</xdr:col><xdr:colOff>757237</xdr:colOff><xdr:row>58</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>)"
        R"(<xdr:to><xdr:col>5</xdr:col><xdr:colOff>519112</xdr:colOff><xdr:row>76</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>)"
        R"(<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="3" name="Picture 2"/><xdr:cNvPicPr><a:picLocks noChangeAspect="1"/></xdr:cNvPicPr></xdr:nvPicPr>)"
        R"(<xdr:blipFill><a:blip r:link="rId2"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>)"
        R"(<xdr:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="2314575" cy="3086100"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr>)"
        R"(</xdr:pic><xdr:clientData/></xdr:twoCellAnchor>)"
        R"(</xdr:wsDr>)";
    const auto saved = saved_with_links(items);
    // at() throws if the part is missing, so a drawing saved under another name fails here too.
    EXPECT_EQ(text(saved.at(QStringLiteral("xl/drawings/drawing1.xml"))), text(drawing));

    // TargetMode="External" marks each image relationship as pointing outside the package.
    const QByteArray rels =
        DECLARATION +
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target=")" +
        first_target +
        R"(" TargetMode="External"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target=")" +
        second_target +
        R"(" TargetMode="External"/>)"
        R"(</Relationships>)";
    EXPECT_EQ(text(saved.at(QStringLiteral("xl/drawings/_rels/drawing1.xml.rels"))), text(rels));
}

TEST(DrawingParts, LinkTargets) {
    // The relative case expects the working directory with only its spaces encoded.
    const QString cwd = QDir::currentPath();
    // windows_form chooses between two encodings. The Windows form encodes only spaces, controls
    // and characters XML cannot hold, keeping % # & as they are, so C:\a&b\100% #1.jpg gives
    // 100%%20#1. The POSIX form also encodes % # ? and resolves . and .. segments, so /p/100%
    // #1?.jpg gives 100%25%20%231%3F, and /p/./q/../x&y.jpg gives /p/x&y.jpg. A relative path is
    // made absolute from the working directory first.
    const struct {
        QString path;
        bool windows_form;
        QString target;
    } cases[] = {
        {QStringLiteral("D:\\写真 帳\\01 現場\\橋台A_2.jpg"), true,
         QStringLiteral("file:///D:\\写真%20帳\\01%20現場\\橋台A_2.jpg")},
        {QStringLiteral("C:\\a&b\\100% #1.jpg"), true,
         QStringLiteral("file:///C:\\a&b\\100%%20#1.jpg")},
        {QStringLiteral("\\\\server\\share\\x y.jpg"), true,
         QStringLiteral("file:///\\\\server\\share\\x%20y.jpg")},
        {QStringLiteral("/home/a b/x.jpg"), false, QStringLiteral("file:///home/a%20b/x.jpg")},
        {QStringLiteral("/写真/橋台 A.jpg"), false, QStringLiteral("file:///写真/橋台%20A.jpg")},
        {QStringLiteral("/p/100% #1?.jpg"), false,
         QStringLiteral("file:///p/100%25%20%231%3F.jpg")},
        {QStringLiteral("/p/./q/../x&y.jpg"), false, QStringLiteral("file:///p/x&y.jpg")},
        {QStringLiteral("/p/a\nb\x7f.jpg"), false, QStringLiteral("file:///p/a%0Ab%7F.jpg")},
        // Characters XML cannot hold are encoded in both forms.
        {QStringLiteral("/p/a") + QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral(".jpg"), false,
         QStringLiteral("file:///p/a%EF%BF%BE%EF%BF%BF.jpg")},
        {QStringLiteral("D:\\a\tb") + QChar(0xFFFF) + QStringLiteral(".jpg"), true,
         QStringLiteral("file:///D:\\a%09b%EF%BF%BF.jpg")},
        {QStringLiteral("rel/x.jpg"), false,
         QStringLiteral("file://") + QString(cwd).replace(QLatin1Char(' '), QLatin1String("%20")) +
             QStringLiteral("/rel/x.jpg")},
    };
    for (const auto& c : cases) {
#ifdef _WIN32
        // Windows makes every path absolute on a drive first: the POSIX form is not used there.
        if (!c.windows_form) {
            continue;
        }
#endif
        SCOPED_TRACE(c.path.toStdString());
        // Targets are compared as std::string, so a mismatch prints both URLs.
        EXPECT_EQ(photobook_core::link_target_for(c.path, c.windows_form).toStdString(),
                  c.target.toStdString());
    }
}

// The drawing of pictures as the package is expected to hold it, written out in full.
QByteArray expected_drawing(const std::vector<PictureAnchor>& items) {
    // Builds the text written out in full in DrawingAndRelationshipsAreWrittenExactly for any list
    // of pictures, so tests with many pictures can compare whole parts.
    QByteArray out =
        DECLARATION +
        R"(<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" )"
        R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r=")" +
        NS_R + R"(">)";
    // Counts pictures from 1: picture k gets cNvPr id k+1, the name Picture k, and link rIdk.
    int k = 0;
    for (const PictureAnchor& p : items) {
        ++k;
        // The eight markers are filled in order, from the from-cell to the to-cell, each as a
        // column, column offset, row and row offset.
        out += QStringLiteral(
                   R"(<xdr:twoCellAnchor editAs="twoCell"><xdr:from><xdr:col>%1</xdr:col>)"
                   R"(<xdr:colOff>%2</xdr:colOff><xdr:row>%3</xdr:row><xdr:rowOff>%4</xdr:rowOff>)"
                   R"(</xdr:from><xdr:to><xdr:col>%5</xdr:col><xdr:colOff>%6</xdr:colOff>)"
                   R"(<xdr:row>%7</xdr:row><xdr:rowOff>%8</xdr:rowOff></xdr:to>)")
                   .arg(p.from_col)
                   .arg(p.from_coloff)
                   .arg(p.from_row)
                   .arg(p.from_rowoff)
                   .arg(p.to_col)
                   .arg(p.to_coloff)
                   .arg(p.to_row)
                   .arg(p.to_rowoff)
                   .toUtf8();
        // QString::arg fills every occurrence of the lowest marker left, so %1 becomes k+1 and
        // both %2 become k. Then %3 and %4 take the size.
        out += QStringLiteral(
                   R"(<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="%1" name="Picture %2"/><xdr:cNvPicPr>)"
                   R"(<a:picLocks noChangeAspect="1"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill>)"
                   R"(<a:blip r:link="rId%2"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>)"
                   R"(<xdr:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="%3" cy="%4"/></a:xfrm>)"
                   R"(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>)"
                   R"(<xdr:clientData/></xdr:twoCellAnchor>)")
                   .arg(k + 1)
                   .arg(k)
                   .arg(p.cx)
                   .arg(p.cy)
                   .toUtf8();
    }
    return out + "</xdr:wsDr>";
}

// A worksheet relationship with the given rId, pointing to drawingN.xml in the drawings folder
// beside the worksheets.
QByteArray drawing_relationship(int id, int drawing) {
    return QStringLiteral(
               "<Relationship Id=\"rId%1\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
               "drawing\" Target=\"../drawings/drawing%2.xml\"/>")
        .arg(id)
        .arg(drawing)
        .toUtf8();
}

// What a worksheet part says about its drawing element.
struct SheetOutline {
    std::vector<std::string> children;  // names of the root's children, as written
    std::string drawing_id;             // the r:id of the drawing element
    bool r_bound = false;               // the r prefix is bound to the relationships namespace
};

// Parses a worksheet part and records its root's children, the drawing's r:id, and whether r is
// declared on the root. The drawing is found under any prefix, but its id is read only under the
// literal r: prefix, and r_bound checks the root's declaration alone.
SheetOutline outline(const QByteArray& part) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_buffer(part.constData(), size_t(part.size())));
    SheetOutline result;
    const pugi::xml_node root = doc.document_element();
    result.r_bound = std::string(root.attribute("xmlns:r").value()) == NS_R.toStdString();
    for (pugi::xml_node child : root.children()) {
        result.children.push_back(child.name());
        const std::string name = child.name();
        // Matches both a default-namespace drawing and a prefixed one such as x:drawing.
        if (name == "drawing" || name.ends_with(":drawing")) {
            result.drawing_id = child.attribute("r:id").value();
        }
    }
    return result;
}

// The child written directly before the given one; "" when it comes first or is missing.
std::string preceding(const SheetOutline& sheet, const std::string& name) {
    // Returns "" both when the name is absent and when it is the first child, so a test expecting
    // a real element name fails in either case.
    const auto it = std::find(sheet.children.begin(), sheet.children.end(), name);
    return it == sheet.children.end() || it == sheet.children.begin() ? std::string() : *(it - 1);
}

// Checks a written workbook with openpyxl: every sheet loads and the comment survives.
const char* LOAD_BOOK = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
assert wb.sheetnames == ["B現場", "A現場", "既存", "注記"], wb.sheetnames
assert wb["注記"]["A1"].comment.text == "メモ"
assert wb["既存"]["A1"].hyperlink.target == "https://example.com/a"
)";

// Builds one workbook per test with an external script. As the other tests read it, its sheets in
// order are B現場, A現場, 既存 and 注記. 既存 already has relationships rId1 and rId3, a hyperlink and an
// extLst, and 注記 has a comment.
class InjectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python (fixture workbook, openpyxl)"));
        ASSERT_TRUE(work.isValid());
        book = work.filePath(QStringLiteral("book.xlsx"));
        // The output name holds a space and Japanese, so saving must handle such paths.
        out = work.filePath(QStringLiteral("出力 帳.xlsx"));
        const auto made =
            test_support::run_fixture_script(QStringLiteral("make_injection_book.py"), {book});
        ASSERT_EQ(made.exit_code, 0) << made.output.toStdString();
        // Snapshot of the untouched book, used to count the parts injection adds.
        before = read_package(book);
    }

    std::map<QString, QByteArray> inject(
        const std::map<QString, std::vector<PictureAnchor>>& plan) {
        // Each call opens the book afresh, so no state carries over from an earlier injection.
        ooxml::Workbook wb = ooxml::Workbook::open(book);
        photobook_core::inject_drawings(wb, plan);
        wb.save(out);
        return read_package(out);
    }
    // The saved file must pass the linter, and must load with its four sheets, the comment and the
    // hyperlink intact.
    void expect_readers_accept(const QString& path) {
        const auto lint = test_support::lint_xlsx(path);
        EXPECT_EQ(lint.exit_code, 0) << lint.output.toStdString();
        const auto load =
            test_support::run_program(test_support::system_python(),
                                      {QStringLiteral("-c"), QString::fromUtf8(LOAD_BOOK), path});
        EXPECT_EQ(load.exit_code, 0) << load.output.toStdString();
    }

    QTemporaryDir work;
    QString book;
    QString out;
    std::map<QString, QByteArray> before;
};

TEST_F(InjectionTest, SheetsGetDrawingsNumberedInSheetOrder) {
    const auto three = pictures(3);
    const auto eight = pictures(8);
    // The plan lists A現場 first, but drawings are numbered by the sheets' order in the workbook. 既存
    // gets an empty list, which must add nothing.
    auto after = inject({{QStringLiteral("A現場"), eight},
                         {QStringLiteral("B現場"), three},
                         {QStringLiteral("既存"), {}}});

    // Drawing 1 belongs to the first sheet (B現場, sheet1.xml), whatever the plan's order.
    EXPECT_EQ(text(after["xl/drawings/drawing1.xml"]), text(expected_drawing(three)));
    EXPECT_EQ(text(after["xl/drawings/drawing2.xml"]), text(expected_drawing(eight)));
    // drawing1 holds three pictures, so its last picture is Picture 3 with id 4, and there is no
    // fourth.
    EXPECT_TRUE(after["xl/drawings/drawing1.xml"].contains(R"(id="4" name="Picture 3")"));
    EXPECT_FALSE(after["xl/drawings/drawing1.xml"].contains("Picture 4"));
    // The eighth picture of drawing2 ends its relationships as rId8, linked to p8.jpg.
    EXPECT_TRUE(after["xl/drawings/_rels/drawing2.xml.rels"].contains(
        R"(Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="file:///photos/p8.jpg" TargetMode="External"/></Relationships>)"));
    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        // Each sheet's relationships part holds only the drawing, so its id is rId1 and its target
        // is drawingk.xml.
        EXPECT_EQ(text(after[QStringLiteral("xl/worksheets/_rels/sheet%1.xml.rels").arg(k)]),
                  text(DECLARATION +
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                       "relationships\">" +
                       drawing_relationship(1, k) + "</Relationships>"));
        const SheetOutline sheet =
            outline(after[QStringLiteral("xl/worksheets/sheet%1.xml").arg(k)]);
        EXPECT_EQ(sheet.drawing_id, "rId1");
        // The drawing is expected as the last child of these two sheets.
        EXPECT_EQ(sheet.children.back(), "drawing");
        EXPECT_TRUE(sheet.r_bound);
        // Each drawing part needs its own content type override, or readers would not know the
        // part.
        EXPECT_TRUE(after["[Content_Types].xml"].contains(
            QStringLiteral("<Override PartName=\"/xl/drawings/drawing%1.xml\" "
                           "ContentType=\"application/"
                           "vnd.openxmlformats-officedocument.drawing+xml\"/>")
                .arg(k)
                .toUtf8()));
    }
    // The sheet without photos gets no drawing; no media is written for linked pictures.
    EXPECT_EQ(outline(after["xl/worksheets/sheet3.xml"]).drawing_id, "");
    EXPECT_FALSE(after.count(QStringLiteral("xl/drawings/drawing3.xml")));
    // The six new parts are, for each of the two sheets, a drawing, the drawing's relationships
    // and the sheet's relationships.
    EXPECT_EQ(after.size(), before.size() + 6);
    expect_readers_accept(out);
}

TEST_F(InjectionTest, ExistingRelationshipsAndTrailingElementsAreRespected) {
    auto after =
        inject({{QStringLiteral("既存"), pictures(2)}, {QStringLiteral("注記"), pictures(1)}});

    // rId1 and rId3 are taken: the drawing becomes rId4, placed before the worksheet's own
    // extLst (not the one inside a conditional format), with one declaration of r.
    const QByteArray rels3 = after["xl/worksheets/_rels/sheet3.xml.rels"];
    // 既存 is sheet3 and the first sheet in the plan in workbook order, so it gets drawing1. 注記
    // (sheet4) gets drawing2.
    EXPECT_TRUE(rels3.contains(drawing_relationship(4, 1))) << text(rels3);
    EXPECT_TRUE(rels3.contains("Id=\"rId1\"") && rels3.contains("Id=\"rId3\""));
    const SheetOutline sheet3 = outline(after["xl/worksheets/sheet3.xml"]);
    EXPECT_EQ(sheet3.drawing_id, "rId4");
    EXPECT_EQ(preceding(sheet3, "extLst"), "drawing");
    EXPECT_EQ(sheet3.children.back(), "extLst");
    // The root already binds r, so no second declaration may be added.
    EXPECT_EQ(after["xl/worksheets/sheet3.xml"].count("xmlns:r="), 1);

    // Relationship ids that are not rId numbers leave the drawing rId1; the drawing goes
    // before the legacyDrawing of the comments, as the schema orders them.
    EXPECT_TRUE(after["xl/worksheets/_rels/sheet4.xml.rels"].contains(drawing_relationship(1, 2)));
    const SheetOutline sheet4 = outline(after["xl/worksheets/sheet4.xml"]);
    EXPECT_EQ(sheet4.drawing_id, "rId1");
    EXPECT_EQ(preceding(sheet4, "legacyDrawing"), "drawing");
    EXPECT_TRUE(sheet4.r_bound);

    // Sheet 1 is not in the plan, so it must stay unchanged and gain no relationships part.
    EXPECT_EQ(outline(after["xl/worksheets/sheet1.xml"]).drawing_id, "");
    EXPECT_FALSE(after.count(QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels")));
    expect_readers_accept(out);
}

TEST_F(InjectionTest, UnknownSheetIsRefused) {
    ooxml::Workbook wb = ooxml::Workbook::open(book);
    // The plan names a sheet that does not exist, so injection throws instead of skipping it.
    EXPECT_THROW(photobook_core::inject_drawings(wb, {{QStringLiteral("別"), pictures(1)}}),
                 base::Error);
}

// Producers that write the spreadsheet namespace with a prefix get a drawing element with
// the same prefix, in its place before the sheet's own extLst.
TEST(DrawingInjection, PrefixedWorksheetGetsAPrefixedDrawing) {
    // A sheet using the x: prefix throughout, with pageMargins before its extLst, so the drawing
    // has to be placed between them.
    const QByteArray sheet =
        DECLARATION +
        "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<x:sheetData/><x:pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
        "header=\"0.3\" footer=\"0.3\"/><x:extLst/></x:worksheet>";
    // The workbook uses the x prefix as well, so every part the injection reads is prefixed.
    auto saved = saved_with_links(pictures(1), sheet, "x");
    const SheetOutline written = outline(saved[QStringLiteral("xl/worksheets/sheet1.xml")]);
    EXPECT_EQ(written.drawing_id, "rId1");
    EXPECT_EQ(preceding(written, "x:extLst"), "x:drawing");
    // The root binds no r prefix before injection, so injection must add the declaration.
    EXPECT_TRUE(written.r_bound);
    // The drawing part itself uses its own fixed prefixes, whatever prefix the sheet uses.
    EXPECT_EQ(text(saved[QStringLiteral("xl/drawings/drawing1.xml")]),
              text(expected_drawing(pictures(1))));
}

}  // namespace
