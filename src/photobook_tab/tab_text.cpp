#include "photobook_tab/tab_text.h"

#include <cstdio>

namespace photobook_tab {

namespace {

// printf's rounding (an exact half goes to the even digit), which QString::number shares
// only by accident of its implementation.
QString printf_text(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer);
}

bool is_edge_junk(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('.') || c.isSpace();
}

}  // namespace

QString clean_out_stem(const QString& text) {
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|\r\n\t");
    QString stem;
    for (QChar c : text.trimmed()) {
        if (!forbidden.contains(c)) {
            stem += c;
        }
    }
    if (stem.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
        stem.chop(5);
    }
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

}  // namespace photobook_tab
