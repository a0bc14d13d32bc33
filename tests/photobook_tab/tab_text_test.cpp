/*
 * Checks the tab's text helpers against tables of inputs and expected strings: sizes in units,
 * output file stems, names with percent signs in them, and progress lines. Each loop streams the
 * input into the failure message, so a failing case names itself.
 */
#include <gtest/gtest.h>

#include "photobook_tab/tab_text.h"

using photobook_tab::clean_out_stem;
using photobook_tab::format_size;

// From the table, 1536 bytes (1.5 KB) and 2560 bytes (2.5 KB) both show "2 KB", so halves go to
// the even neighbour. KB shows no decimals, while MB and GB show one. Each unit holds up to 1024
// of itself before the next takes over, so 1048575 stays "1024 KB".
TEST(FormatSize, EachUnitWithPrintfRounding) {
    const std::vector<std::pair<qint64, const char*>> cases{
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {2560, "2 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.0 MB"},
        {5347738, "5.1 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.0 GB"},
        {3221225472LL, "3.0 GB"},
    };
    for (const auto& [size, text] : cases) {
        EXPECT_EQ(format_size(size).toStdString(), text) << size;
    }
}

// One trailing .xlsx is removed in either case. Forbidden and control characters are dropped, and
// spaces, full-width spaces and dots are trimmed at both ends. A stem left empty gives "".
TEST(CleanOutStem, ForbiddenCharactersExtensionAndEdges) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"写真帳A", "写真帳A"},
        {"  写真帳A.XLSX  ", "写真帳A"},
        {"写真帳A.xlsx.xlsx", "写真帳A.xlsx"},
        {"a/b\\c:d*e?f\"g<h>i|j", "abcdefghij"},
        {"行1\r\n行2\t", "行1行2"},
        {"..  名前 ..", "名前"},
        {"名前.xlsx.", "名前.xlsx"},
        {" /:*?\"<>| . ", ""},
        {"", ""},
        {"\u3000全角空白\u3000", "全角空白"},
        {".xlsx", ""},
    };
    for (const auto& [text, stem] : cases) {
        EXPECT_EQ(clean_out_stem(QString::fromUtf8(text)).toStdString(), stem) << text;
    }
}

// Names are names: placeholders inside a folder, sheet or path stay as typed.
TEST(NamedTexts, PlaceholdersInNamesStayAsTheyAre) {
    // Each name holds sequences such as %1, %L1 or %% that QString::arg would replace if the name
    // were used as its pattern.
    for (const char* raw : {"50%2区間", "%1", "A%L1B", "%%2", "橋台%3_%1"}) {
        const QString name = QString::fromUtf8(raw);
        EXPECT_TRUE(
            photobook_tab::grid_heading(name, 7).startsWith(name + QStringLiteral("  (7 枚)")))
            << raw;
        EXPECT_EQ(photobook_tab::numbered_name(12, name), QStringLiteral("12.  ") + name) << raw;
        EXPECT_EQ(photobook_tab::sheet_count_line(name, 3),
                  QStringLiteral("  ") + name + QStringLiteral(": 3 枚"))
            << raw;
        EXPECT_EQ(
            photobook_tab::built_message(QStringLiteral("D:/") + name + QStringLiteral(".xlsx"), 2,
                                         9, QStringLiteral("  ") + name),
            QStringLiteral("写真帳を作成しました。\n\nD:/") + name +
                QStringLiteral(".xlsx\n\nシート 2 枚 / 写真 9 枚\n  ") + name)
            << raw;
    }
}

// The last argument switches the count from photos to PDF pages.
TEST(BuildProgress, SaysPhotosThenPagesDoneOfAll) {
    EXPECT_EQ(photobook_tab::done_line(12, 400, false), QStringLiteral("写真 12 / 400 枚"));
    EXPECT_EQ(photobook_tab::done_line(3, 45, true), QStringLiteral("PDF 3 / 45 ページ"));
}
