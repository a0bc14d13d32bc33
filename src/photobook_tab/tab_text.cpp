/*
 * Builds the tab's user-facing texts: a file name stem cleaned of unusable characters and edges, a
 * data size rounded to a unit, and fixed-format lines for the grid, the list and a build's
 * progress and result.
 */
#include "photobook_tab/tab_text.h"

#include <cstdio>

namespace photobook_tab {

namespace {

// printf's rounding (an exact half goes to the even digit), which QString::number shares
// only by accident of its implementation.
QString printf_text(const char* format, double value) {
    // The largest qint64 is about 8.6e9 GB, so even "%.1f GB" of it fits well within 64 bytes.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer);
}

bool is_edge_junk(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('.') || c.isSpace();
}

}  // namespace

QString clean_out_stem(const QString& text) {
    // Forbidden characters are removed, not replaced: "a:b" becomes "ab".
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|\r\n\t");
    QString stem;
    for (QChar c : text.trimmed()) {
        if (!forbidden.contains(c)) {
            stem += c;
        }
    }
    // Only one suffix is removed, and before the edge trim: "..a b.xlsx" becomes "..a b" and then
    // "a b", while "x.xlsx." keeps its ".xlsx" and becomes "x.xlsx".
    if (stem.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
        stem.chop(5);
    }
    // A stem made only of spaces and dots trims to empty.
    qsizetype start = 0;
    qsizetype end = stem.size();
    while (start < end && is_edge_junk(stem[start])) {
        ++start;
    }
    while (end > start && is_edge_junk(stem[end - 1])) {
        --end;
    }
    return stem.mid(start, end - start);
}

QString format_size(qint64 size) {
    constexpr double KB = 1024.0;
    constexpr double MB = 1048576.0;
    constexpr double GB = 1073741824.0;
    const double value = double(size);
    // Units are binary and checked from the largest down: 1023 gives "1023 B", 1536 gives "2 KB"
    // and 2560, an exact 2.5, gives "2 KB" by printf_text's rounding.
    if (value >= GB) {
        return printf_text("%.1f GB", value / GB);
    }
    if (value >= MB) {
        return printf_text("%.1f MB", value / MB);
    }
    if (value >= KB) {
        return printf_text("%.0f KB", value / KB);
    }
    return QString::number(size) + QStringLiteral(" B");
}

QString grid_heading(const QString& folder_name, qsizetype count) {
    return QStringLiteral("%1  (%2 枚)  ドラッグ、または Ctrl+←↑↓→ で順番を入れ替え")
        .arg(folder_name, QString::number(count));
}

QString numbered_name(int number, const QString& name) {
    return QStringLiteral("%1.  %2").arg(QString::number(number), name);
}

QString sheet_count_line(const QString& sheet, int count) {
    return QStringLiteral("  %1: %2 枚").arg(sheet, QString::number(count));
}

QString done_line(int done, int total, bool pages) {
    return (pages ? QStringLiteral("PDF %1 / %2 ページ") : QStringLiteral("写真 %1 / %2 枚"))
        .arg(QString::number(done), QString::number(total));
}

QString built_message(const QString& output_path, qsizetype sheets, int photos,
                      const QString& details) {
    return QStringLiteral("写真帳を作成しました。\n\n%1\n\nシート %2 枚 / 写真 %3 枚\n%4")
        .arg(output_path, QString::number(sheets), QString::number(photos), details);
}

}  // namespace photobook_tab
