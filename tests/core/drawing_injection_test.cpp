#include "core/drawing_injection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>

#include "core/error.h"
#include "core/ooxml/zip_archive.h"
#include "core/package_folder.h"
#include "support/linux_tools.h"
#include "support/picture_fixtures.h"
#include "support/processes.h"

using photobook_core::PictureAnchor;

namespace {

const QByteArray DECLARATION = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                               "\n";
const QByteArray NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

PictureAnchor picture(const QString& target, int k = 1) {
    return PictureAnchor{1, 0, k, 107156, 7, 0, 18 + k, 64294, 3829050, 2871788, target};
}

std::vector<PictureAnchor> pictures(int count) {
    std::vector<PictureAnchor> items;
    for (int k = 1; k <= count; ++k) {
        items.push_back(picture(QStringLiteral("/photos/p%1.jpg").arg(k), k));
    }
    return items;
}

std::string text(const QByteArray& bytes) {
    return bytes.toStdString();
}

TEST(DrawingParts, DrawingAndRelationshipsAreWrittenExactly) {
#ifdef _WIN32
    const QString first_path = QStringLiteral("D:\\写真 帳\\01 現場\\橋台A_2.jpg");
    const QString second_path = QStringLiteral("D:\\A&B <1>\"q\".jpg");
    const QByteArray first_target = "file:///D:\\写真%20帳\\01%20現場\\橋台A_2.jpg";
    const QByteArray second_target = "file:///D:\\A&amp;B%20&lt;1&gt;&quot;q&quot;.jpg";
#else
    const QString first_path = QStringLiteral("/写真 帳/01 現場/橋台A_2.jpg");
    const QString second_path = QStringLiteral("/photos/A&B <1>\"q\".jpg");
    const QByteArray first_target = "file:///写真%20帳/01%20現場/橋台A_2.jpg";
    const QByteArray second_target = "file:///photos/A&amp;B%20&lt;1&gt;&quot;q&quot;.jpg";
#endif
    const std::vector<PictureAnchor> items = {
        PictureAnchor{1, 0, 1, 107156, 7, 0, 18, 64294, 3829050, 2871788, first_path},
        PictureAnchor{1, 757237, 58, 0, 5, 519112, 76, 0, 2314575, 3086100, second_path},
    };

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
    EXPECT_EQ(text(photobook_core::build_drawing_xml(items).toUtf8()), text(drawing));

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
    EXPECT_EQ(text(photobook_core::build_drawing_rels_xml(items).toUtf8()), text(rels));
}

TEST(DrawingParts, LinkTargets) {
    const QString cwd = QDir::currentPath();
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
        {QStringLiteral("rel/x.jpg"), false,
         QStringLiteral("file://") + QString(cwd).replace(QLatin1Char(' '), QLatin1String("%20")) +
             QStringLiteral("/rel/x.jpg")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(photobook_core::_link_target_for(c.path, c.windows_form).toStdString(),
                  c.target.toStdString());
    }
}

TEST(DrawingParts, EntryNamesThatLeaveTheFolderAreRefused) {
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"xl/worksheets/sheet1.xml", true},
        {"[Content_Types].xml", true},
        {"xl/media/..image1.png", true},
        {"../evil", false},
        {"xl/../../evil", false},
        {"xl\\..\\..\\evil", false},
        {"..\\evil", false},
        {"/etc/evil", false},
        {"\\evil", false},
        {"C:/evil", false},
        {"c:evil", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(photobook_core::is_safe_entry_name(QString::fromUtf8(c.name)), c.safe);
    }
}

std::map<QString, QByteArray> read_package(const QString& path) {
    std::map<QString, QByteArray> parts;
    for (ooxml::ZipEntry& entry : ooxml::read_zip(path)) {
        parts[entry.name] = entry.data;
    }
    return parts;
}

QByteArray inserted_before(QByteArray text, const QByteArray& marker, const QByteArray& what,
                           bool last = false) {
    const qsizetype at = last ? text.lastIndexOf(marker) : text.indexOf(marker);
    return at < 0 ? QByteArray("marker not found: ") + marker : text.insert(at, what);
}

QByteArray with_r_namespace(QByteArray sheet) {
    return sheet.replace("<worksheet ", "<worksheet xmlns:r=\"" + NS_R + "\" ");
}

QByteArray drawing_relationship(int id, int drawing) {
    return QStringLiteral(
               "<Relationship Id=\"rId%1\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
               "drawing\" Target=\"../drawings/drawing%2.xml\"/>")
        .arg(id)
        .arg(drawing)
        .toUtf8();
}

QByteArray drawing_override(int drawing) {
    return QStringLiteral(
               "<Override PartName=\"/xl/drawings/drawing%1.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.drawing+"
               "xml\"/>")
        .arg(drawing)
        .toUtf8();
}

// Checks a written workbook with openpyxl: every sheet loads and the comment survives.
const char* LOAD_BOOK = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
assert wb.sheetnames == ["B現場", "A現場", "既存", "注記"], wb.sheetnames
assert wb["注記"]["A1"].comment.text == "メモ"
assert wb["既存"]["A1"].hyperlink.target == "https://example.com/a"
)";

class InjectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KANAMIRU_GTEST_NEEDS_LINUX_TOOLS(QStringLiteral("python (fixture workbook, openpyxl)"));
        ASSERT_TRUE(work.isValid());
        // A private temporary folder, so that leftovers of this test are seen alone.
        temp = work.filePath(QStringLiteral("temp"));
        ASSERT_TRUE(QDir().mkpath(temp));
        saved_tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp));
        book = work.filePath(QStringLiteral("book.build.xlsx"));
        out = work.filePath(QStringLiteral("出力 帳.xlsx"));
        const auto made =
            test_support::run_fixture_script(QStringLiteral("make_injection_book.py"), {book});
        ASSERT_EQ(made.exit_code, 0) << made.output.toStdString();
        before = read_package(book);
    }
    void TearDown() override { qputenv("TMPDIR", saved_tmpdir); }

    void inject(const std::map<QString, std::vector<PictureAnchor>>& plan) {
        photobook_core::inject_drawings(book, out, plan, sheet_files);
    }
    QStringList leftovers() const {
        return QDir(temp).entryList({QStringLiteral("photobook_*")},
                                    QDir::AllEntries | QDir::Hidden | QDir::System);
    }
    void expect_readers_accept(const QString& path) {
        const auto lint = test_support::lint_xlsx(path);
        EXPECT_EQ(lint.exit_code, 0) << lint.output.toStdString();
        const auto load =
            test_support::run_program(test_support::system_python(),
                                      {QStringLiteral("-c"), QString::fromUtf8(LOAD_BOOK), path});
        EXPECT_EQ(load.exit_code, 0) << load.output.toStdString();
    }

    QTemporaryDir work;
    QString temp;
    QByteArray saved_tmpdir;
    QString book;
    QString out;
    std::map<QString, QByteArray> before;
    const std::map<QString, QString> sheet_files = {{QStringLiteral("B現場"), "sheet1.xml"},
                                                    {QStringLiteral("A現場"), "sheet2.xml"},
                                                    {QStringLiteral("既存"), "sheet3.xml"},
                                                    {QStringLiteral("注記"), "sheet4.xml"}};
};

TEST_F(InjectionTest, SheetsGetDrawingsNumberedInSheetOrder) {
    // An earlier output is replaced.
    {
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    const auto three = pictures(3);
    const auto eight = pictures(8);
    inject({{QStringLiteral("A現場"), eight},
            {QStringLiteral("B現場"), three},
            {QStringLiteral("既存"), {}}});

    auto after = read_package(out);
    std::map<QString, QByteArray> expected = before;
    expected["xl/drawings/drawing1.xml"] = photobook_core::build_drawing_xml(three).toUtf8();
    expected["xl/drawings/_rels/drawing1.xml.rels"] =
        photobook_core::build_drawing_rels_xml(three).toUtf8();
    expected["xl/drawings/drawing2.xml"] = photobook_core::build_drawing_xml(eight).toUtf8();
    expected["xl/drawings/_rels/drawing2.xml.rels"] =
        photobook_core::build_drawing_rels_xml(eight).toUtf8();
    for (int k : {1, 2}) {
        const QString sheet = QStringLiteral("xl/worksheets/sheet%1.xml").arg(k);
        expected[QStringLiteral("xl/worksheets/_rels/sheet%1.xml.rels").arg(k)] =
            DECLARATION +
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
            "relationships\">" +
            drawing_relationship(1, k) + "</Relationships>";
        expected[sheet] = with_r_namespace(
            inserted_before(before[sheet], "</worksheet>", "<drawing r:id=\"rId1\"/>"));
    }
    expected["[Content_Types].xml"] = inserted_before(before["[Content_Types].xml"], "</Types>",
                                                      drawing_override(1) + drawing_override(2));
    for (const auto& [name, data] : expected) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(text(after[name]), text(data));
    }
    EXPECT_EQ(after.size(), expected.size());

    // The numbering the drawings carry, independently of how they are written.
    EXPECT_TRUE(after["xl/drawings/drawing1.xml"].contains(R"(id="4" name="Picture 3")"));
    EXPECT_FALSE(after["xl/drawings/drawing1.xml"].contains("Picture 4"));
    EXPECT_TRUE(after["xl/drawings/drawing2.xml"].contains(R"(id="9" name="Picture 8")"));
    EXPECT_TRUE(after["xl/drawings/_rels/drawing2.xml.rels"].contains(
        R"(Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="file:///photos/p8.jpg" TargetMode="External"/></Relationships>)"));

    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral(".tmp")));
    EXPECT_EQ(read_package(book), before);
    EXPECT_EQ(leftovers(), QStringList());
    expect_readers_accept(out);
}

TEST_F(InjectionTest, ExistingRelationshipsAndTrailingElementsAreRespected) {
    inject({{QStringLiteral("既存"), pictures(2)}, {QStringLiteral("注記"), pictures(1)}});

    auto after = read_package(out);
    const QByteArray& rels3 = before["xl/worksheets/_rels/sheet3.xml.rels"];
    const struct {
        const char* name;
        QByteArray expected;
    } cases[] = {
        // rId1 and rId3 are taken: the drawing becomes rId4, placed before the worksheet's
        // own extLst (not the one inside a conditional format) and without a second
        // declaration of the r prefix.
        {"xl/worksheets/_rels/sheet3.xml.rels",
         inserted_before(rels3, "</Relationships>", drawing_relationship(4, 1))},
        {"xl/worksheets/sheet3.xml", inserted_before(before["xl/worksheets/sheet3.xml"], "<extLst",
                                                     "<drawing r:id=\"rId4\"/>", true)},
        // Relationship ids that are not rId numbers leave the drawing rId1; the drawing goes
        // before the legacyDrawing of the comments, as the schema orders them.
        {"xl/worksheets/_rels/sheet4.xml.rels",
         inserted_before(before["xl/worksheets/_rels/sheet4.xml.rels"], "</Relationships>",
                         drawing_relationship(1, 2))},
        {"xl/worksheets/sheet4.xml",
         with_r_namespace(inserted_before(before["xl/worksheets/sheet4.xml"], "<legacyDrawing",
                                          "<drawing r:id=\"rId1\"/>"))},
        {"xl/worksheets/sheet1.xml", before["xl/worksheets/sheet1.xml"]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(after[QLatin1String(c.name)]), text(c.expected));
    }
    EXPECT_FALSE(after.count(QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels")));
    EXPECT_EQ(leftovers(), QStringList());
    expect_readers_accept(out);
}

// Producers that write the spreadsheet namespace with a prefix get a drawing element with
// the same prefix, in its place before the sheet's own extLst.
TEST(DrawingInjection, PrefixedWorksheetGetsAPrefixedDrawing) {
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("book.build.xlsx"));
    const QString out = dir.filePath(QStringLiteral("out.xlsx"));
    const QByteArray sheet =
        DECLARATION +
        "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<x:sheetData/><x:pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
        "header=\"0.3\" footer=\"0.3\"/><x:extLst/></x:worksheet>";
    ooxml::write_zip(book, {{QStringLiteral("[Content_Types].xml"),
                             DECLARATION + "<Types xmlns=\"http://schemas.openxmlformats.org/"
                                           "package/2006/content-types\"></Types>"},
                            {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
    photobook_core::inject_drawings(book, out, {{QStringLiteral("S"), pictures(1)}},
                                    {{QStringLiteral("S"), QStringLiteral("sheet1.xml")}});
    const QByteArray expected = inserted_before(
        QByteArray(sheet).replace("<x:worksheet ", "<x:worksheet xmlns:r=\"" + NS_R + "\" "),
        "<x:extLst", "<x:drawing r:id=\"rId1\"/>");
    EXPECT_EQ(text(read_package(out)[QStringLiteral("xl/worksheets/sheet1.xml")]), text(expected));
}

// Writes a package with an entry whose name climbs out of the folder it is extracted to.
const char* EVIL_BOOK = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("[Content_Types].xml", "<Types/>")
    z.writestr("../evil", "x")
)";

enum class Failure { escaping_entry, missing_package, unknown_sheet, output_locked };

class InjectionFailureTest : public InjectionTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(InjectionFailureTest, FailsAndLeavesNoTemporaryFolder) {
    std::map<QString, std::vector<PictureAnchor>> plan = {{QStringLiteral("B現場"), pictures(1)}};
    switch (GetParam()) {
        case Failure::escaping_entry: {
            const auto made = test_support::run_program(
                test_support::system_python(),
                {QStringLiteral("-c"), QString::fromUtf8(EVIL_BOOK), book});
            ASSERT_EQ(made.exit_code, 0) << made.output.toStdString();
            break;
        }
        case Failure::missing_package:
            ASSERT_TRUE(QFile::remove(book));
            break;
        case Failure::unknown_sheet:
            plan[QStringLiteral("別")] = pictures(1);
            break;
        case Failure::output_locked: {
            // Neither deleting nor writing over a folder that holds a file works.
            ASSERT_TRUE(QDir().mkpath(out));
            QFile blocker(out + QStringLiteral("/inside.txt"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            break;
        }
    }
    EXPECT_THROW(inject(plan), photobook_core::Error);

    const bool tmp_stays = GetParam() == Failure::output_locked;
    EXPECT_EQ(QFileInfo::exists(out + QStringLiteral(".tmp")), tmp_stays);
    EXPECT_FALSE(QFileInfo(out).isFile());
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("/evil")));
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("evil"))));
    if (tmp_stays) {
        // The finished workbook waits beside the output (openpyxl wants the .xlsx suffix).
        const QString copy = work.filePath(QStringLiteral("left.xlsx"));
        ASSERT_TRUE(QFile::copy(out + QStringLiteral(".tmp"), copy));
        expect_readers_accept(copy);
    }
}

std::string failure_name(const ::testing::TestParamInfo<Failure>& info) {
    static const char* const names[] = {"escaping_entry", "missing_package", "unknown_sheet",
                                        "output_locked"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Cases, InjectionFailureTest,
                         ::testing::Values(Failure::escaping_entry, Failure::missing_package,
                                           Failure::unknown_sheet, Failure::output_locked),
                         failure_name);

}  // namespace
