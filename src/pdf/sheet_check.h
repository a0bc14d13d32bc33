#pragma once

#include "pdf/sheet_model.h"

namespace pdf {

// Refuses a sheet whose numbers no printer could follow: margins that are not finite,
// negative or leave no room on the paper, widths and heights beyond what a spreadsheet
// keeps, pictures placed or sized beyond any sheet. Throws base::Error naming the sheet
// and what is wrong, so that no PDF is written that readers cannot open or that has a
// page for every cell.
void check_printable(const SheetModel& sheet);

}  // namespace pdf
