#pragma once

#include <QString>

namespace photobook_tab {

// One folder row: a sheet of the workbook; also the keys of a row in a project file.
struct RowState {
    QString folder;
    int kind = 0;
    QString minor;
    bool with_minor = true;
    bool with_major = true;
    bool with_caption = true;
    bool with_date = false;
    bool use = true;

    bool operator==(const RowState&) const = default;
};

}  // namespace photobook_tab
