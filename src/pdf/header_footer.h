#pragma once

#include <QString>

namespace pdf {

// One section of a page header or footer, its codes filled in.
struct HeaderFooterText {
    QString text;
    double size = 11.0;  // points
    bool bold = false;
    bool italic = false;
    QString font;  // "" for the sheet's default font
};

struct HeaderFooterLine {
    HeaderFooterText left, center, right;
    bool empty() const {
        return left.text.isEmpty() && center.text.isEmpty() && right.text.isEmpty();
    }
};

// What a page shows in the place of the codes ("&P", "&N", "&A", ...).
struct PageFacts {
    int page = 1;
    int pages = 1;
    QString sheet;
    QString file;  // the workbook's file name
    QString folder;
    QString date;
    QString time;
};

// The header or footer codes of the page set-up ("&L&A&C- &P -&R&D"), filled in for one
// page. Pictures (&G) and colours (&K) are left out.
HeaderFooterLine header_footer_line(const QString& codes, const PageFacts& facts,
                                    double default_size);

}  // namespace pdf
