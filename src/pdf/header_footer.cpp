/*
 * Turns a header or footer code string into three sections in a single left-to-right pass. Codes
 * after an ampersand switch the section being written, insert a page fact, or change that
 * section's font, size or style. Every other character is copied into the current section, and
 * text before any &L, &C or &R lands in the center.
 */
#include "pdf/header_footer.h"

namespace pdf {

HeaderFooterLine header_footer_line(const QString& codes, const PageFacts& facts,
                                    double default_size) {
    HeaderFooterLine line;
    // All three sections start at default_size. &L, &C and &R only move this pointer, so a section
    // named twice appends to its earlier text and keeps its style.
    HeaderFooterText* section = &line.center;
    section->size = default_size;
    line.left.size = line.right.size = default_size;
    const qsizetype n = codes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = codes[i];
        // A lone ampersand at the very end is kept as text.
        if (c != u'&' || i + 1 >= n) {
            section->text += c;
            continue;
        }
        const QChar code = codes[++i];
        const auto number_after = [&](int base) {
            // "&P+2", "&P-1": the page number moved by a constant.
            if (i + 1 < n && (codes[i + 1] == u'+' || codes[i + 1] == u'-')) {
                qsizetype j = i + 2;
                while (j < n && codes[j].isDigit()) {
                    ++j;
                }
                // Only a sign followed by digits is consumed. On page 3, "&P+2" gives "5" and
                // leaves i on the last digit, while "&P+x" gives "3" and the "+" is then copied as
                // text.
                if (j > i + 2) {
                    const int delta = codes.mid(i + 2, j - i - 2).toInt();
                    base += codes[i + 1] == u'+' ? delta : -delta;
                    i = j - 1;
                }
            }
            return QString::number(base);
        };
        if (code == u'L') {
            section = &line.left;
        } else if (code == u'C') {
            section = &line.center;
        } else if (code == u'R') {
            section = &line.right;
        } else if (code == u'&') {
            section->text += u'&';
        } else if (code == u'P') {
            section->text += number_after(facts.page);
        } else if (code == u'N') {
            section->text += QString::number(facts.pages);
        } else if (code == u'A') {
            section->text += facts.sheet;
        } else if (code == u'F') {
            section->text += facts.file;
        } else if (code == u'Z') {
            section->text += facts.folder;
        } else if (code == u'D') {
            section->text += facts.date;
        } else if (code == u'T') {
            section->text += facts.time;
        } else if (code == u'B') {
            section->bold = !section->bold;
        } else if (code == u'I') {
            section->italic = !section->italic;
        } else if (code == u'"') {
            // &"font,style"
            const qsizetype end = codes.indexOf(u'"', i + 1);
            const QString spec = codes.mid(i + 1, (end < 0 ? n : end) - i - 1);
            const QString family = spec.section(u',', 0, 0);
            const QString style = spec.section(u',', 1).toLower();
            if (family != QLatin1String("-")) {
                section->font = family;
            }
            section->bold = style.contains(QLatin1String("bold")) || style.contains(u'太');
            section->italic = style.contains(QLatin1String("italic")) || style.contains(u'斜');
            // An unclosed quote takes the rest of the string and ends the loop.
            i = end < 0 ? n : end;
        } else if (code.isDigit()) {
            qsizetype j = i;
            while (j < n && codes[j].isDigit()) {
                ++j;
            }
            section->size = codes.mid(i, j - i).toDouble();
            // i stops on the last digit so the loop's increment steps past the size; "&14" sets 14
            // points.
            i = j - 1;
        } else if (code == u'K') {
            // &KRRGGBB or &KTTSNN: a colour of six characters.
            i = std::min(n - 1, i + 6);
        }
        // &U, &E, &S, &X, &Y, &G and unknown codes draw nothing.
    }
    return line;
}

}  // namespace pdf
