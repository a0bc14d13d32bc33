// The page renderer's own rules, without drawing: header and footer codes, link targets,
// column and row sizes, and how a sheet is cut into pages.
#include <gtest/gtest.h>

#include "pdf/book_reader.h"
#include "pdf/header_footer.h"
#include "pdf/page_layout.h"

using namespace pdf;

namespace {

TEST(HeaderFooter, CodesAreFilledInPerSection) {
    PageFacts facts;
    facts.page = 3;
    facts.pages = 7;
    facts.sheet = QStringLiteral("01_全景");
    facts.file = QStringLiteral("現場A_写真帳.xlsx");
    struct Case {
        const char* codes;
        const char* left;
        const char* center;
        const char* right;
    };
    const Case cases[] = {
        {"&C&9 - &P -", "", " - 3 -", ""},
        {"&L&A&R&P / &N", "01_全景", "", "3 / 7"},
        {"&CPage &P+1 of &N", "", "Page 4 of 7", ""},
        {"&L&F&C&&P", "現場A_写真帳.xlsx", "&P", ""},
        {"plain text", "", "plain text", ""},
    };
    for (const Case& c : cases) {
        const HeaderFooterLine line = header_footer_line(QString::fromUtf8(c.codes), facts, 11);
        EXPECT_EQ(line.left.text, QString::fromUtf8(c.left)) << c.codes;
        EXPECT_EQ(line.center.text, QString::fromUtf8(c.center)) << c.codes;
        EXPECT_EQ(line.right.text, QString::fromUtf8(c.right)) << c.codes;
    }
    const HeaderFooterLine styled = header_footer_line(
        QString::fromUtf8("&C&\"ＭＳ Ｐゴシック,太字\"&14写真帳&R&8右"), facts, 11);
    EXPECT_EQ(styled.center.text, QStringLiteral("写真帳"));
    EXPECT_TRUE(styled.center.bold);
    EXPECT_EQ(styled.center.size, 14);
    EXPECT_EQ(styled.center.font, QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(styled.right.size, 8);
    EXPECT_FALSE(styled.right.bold);
    EXPECT_TRUE(header_footer_line(QString(), facts, 11).empty());
}

TEST(LinkedPicture, TargetsNameLocalFiles) {
    const struct {
        const char* target;
        const char* path;
    } cases[] = {
        {"file:///D:\\写真%20帳\\01%20現場\\橋台A_2.jpg", "D:\\写真 帳\\01 現場\\橋台A_2.jpg"},
        {"file:///home/a/%E5%86%99%E7%9C%9F%20%231.jpg", "/home/a/写真 #1.jpg"},
        {"file:///home/a/写真.jpg", "/home/a/写真.jpg"},
        {"photos/a.jpg", "/books/photos/a.jpg"},
        {"/abs/b.jpg", "/abs/b.jpg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linked_file_path(QString::fromUtf8(c.target), QStringLiteral("/books")),
                  QString::fromUtf8(c.path))
            << c.target;
    }
}

// A sheet of 100 rows of 20 points and two columns, printed on A4 portrait with margins
// of 0.75 inch all round (a body of 734 points: 36 rows).
SheetModel tall_sheet() {
    SheetModel sheet;
    sheet.default_row_height = 20;
    sheet.default_col_width = 10;
    sheet.print_areas = {{1, 1, 100, 2}};
    sheet.page.left = sheet.page.right = sheet.page.top = sheet.page.bottom = 0.75;
    return sheet;
}

std::vector<std::pair<int, int>> row_bands(const SheetPages& pages) {
    std::vector<std::pair<int, int>> bands;
    for (const SheetPage& page : pages.pages) {
        bands.emplace_back(page.cells.first_row, page.cells.last_row);
    }
    return bands;
}

TEST(Pagination, ManualBreaksThenFullPaper) {
    SheetModel sheet = tall_sheet();
    sheet.row_breaks = {30, 60};
    const SheetGeometry geometry(sheet, 7);
    const SheetPages pages = paginate(sheet, geometry);
    const std::vector<std::pair<int, int>> expected{{1, 30}, {31, 60}, {61, 96}, {97, 100}};
    EXPECT_EQ(row_bands(pages), expected);
    EXPECT_DOUBLE_EQ(pages.zoom, 1.0);
    EXPECT_DOUBLE_EQ(pages.top, 54.0);
}

TEST(Pagination, ZoomShrinksRowsOntoFewerPages) {
    SheetModel sheet = tall_sheet();
    sheet.page.scale = 50;
    const SheetGeometry geometry(sheet, 7);
    const std::vector<std::pair<int, int>> expected{{1, 73}, {74, 100}};
    EXPECT_EQ(row_bands(paginate(sheet, geometry)), expected);
}

TEST(Pagination, FitToPagesTakesTheLargestWholePercentThatFits) {
    SheetModel sheet = tall_sheet();
    sheet.page.fit_to_page = true;
    sheet.page.fit_width = 1;
    sheet.page.fit_height = 1;
    const SheetGeometry geometry(sheet, 7);
    const SheetPages pages = paginate(sheet, geometry);
    // 2,000 points of rows into 734: 36 % fits, 37 % does not.
    EXPECT_DOUBLE_EQ(pages.zoom, 0.36);
    ASSERT_EQ(pages.pages.size(), 1u);
    sheet.page.fit_height = 0;  // width only: the rows are left to run over pages
    EXPECT_DOUBLE_EQ(paginate(sheet, geometry).zoom, 1.0);
}

TEST(Pagination, PagesGoDownFirstUnlessOverThenDown) {
    SheetModel sheet = tall_sheet();
    sheet.print_areas = {{1, 1, 40, 4}};
    sheet.col_breaks = {2};
    const SheetGeometry geometry(sheet, 7);
    std::vector<std::pair<int, int>> order;
    for (const SheetPage& p : paginate(sheet, geometry).pages) {
        order.emplace_back(p.cells.first_row, p.cells.first_col);
    }
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{1, 1}, {37, 1}, {1, 3}, {37, 3}}));
    sheet.page.over_then_down = true;
    order.clear();
    for (const SheetPage& p : paginate(sheet, geometry).pages) {
        order.emplace_back(p.cells.first_row, p.cells.first_col);
    }
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{1, 1}, {1, 3}, {37, 1}, {37, 3}}));
}

TEST(Geometry, WidthsCountWholePixelsOfDigitsAndHiddenThingsTakeNoRoom) {
    SheetModel sheet;
    sheet.base_col_width = 8;
    sheet.default_row_height = 13.5;
    sheet.columns = {{2, 3, 10.0, false, 0}, {4, 4, 5.0, true, 0}};
    sheet.rows[2] = RowSpec{24.0, false};
    sheet.rows[3] = RowSpec{30.0, true};
    const SheetGeometry geometry(sheet, 6);
    // No width of its own: eight digits and five pixels, up to a multiple of eight pixels
    // (53 -> 56 px); a width of 10 is 60 whole pixels; a pixel is 0.75 points.
    EXPECT_DOUBLE_EQ(geometry.col_width(1), 42.0);
    EXPECT_DOUBLE_EQ(geometry.col_width(3), 45.0);
    EXPECT_DOUBLE_EQ(geometry.col_width(4), 0.0);
    EXPECT_DOUBLE_EQ(geometry.col_left(5), 42.0 + 90.0);
    EXPECT_DOUBLE_EQ(geometry.row_top(4), 13.5 + 24.0);
    EXPECT_DOUBLE_EQ(geometry.row_height(5), 13.5);

    // An anchor's offsets count from the corners of its cells, also past a cell's edge.
    PictureSpec picture;
    picture.from_col = 1;
    picture.from_coloff = 12700 * 70;  // beyond column B's 45 points
    picture.from_row = 0;
    picture.from_rowoff = 12700 * 2;
    picture.to_col = 4;
    picture.to_coloff = 12700 * 5;
    picture.to_row = 1;
    picture.to_rowoff = 12700 * 20;
    // Without a size of its own the picture fills its anchor's cells.
    QRectF rect = geometry.picture_rect(picture);
    EXPECT_DOUBLE_EQ(rect.left(), 42.0 + 70);
    EXPECT_DOUBLE_EQ(rect.top(), 2);
    EXPECT_DOUBLE_EQ(rect.right(), 132.0 + 5);
    EXPECT_DOUBLE_EQ(rect.bottom(), 13.5 + 20);
    // With one it keeps it at its first corner, wherever the far cell lies.
    picture.cx = 12700 * 40;
    picture.cy = 12700 * 30;
    rect = geometry.picture_rect(picture);
    EXPECT_EQ(rect, QRectF(42.0 + 70, 2, 40, 30));
}

}  // namespace
