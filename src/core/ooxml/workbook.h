#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "core/ooxml/worksheet.h"

namespace ooxml {

struct WorkbookData;

// An OOXML spreadsheet package loaded into memory. Parts nobody changes are written
// back byte for byte; edited parts are rewritten from their DOM.
class Workbook {
  public:
    // Opens .xlsx and .xlsm packages. Throws base::Error for a missing file, a file that is not
    // a workbook, or a damaged part.
    static Workbook open(const QString& path);

    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;
    ~Workbook();

    // The sheets in workbook order.
    std::vector<Worksheet> sheets();
    // The sheet with exactly this name, or nothing.
    std::optional<Worksheet> sheet(const QString& name);
    // Whether a sheet bears this name, ignoring letter case as spreadsheet applications do.
    bool has_sheet_name(const QString& name) const;

    // Copies a worksheet within the workbook and appends the copy after the last sheet:
    // cells, styles, rows, columns, merges, sheet format and properties, margins, page
    // setup and print options. Drawings and comments of the source are not copied.
    Worksheet copy_sheet(const Worksheet& source, const QString& new_name);
    void rename_sheet(Worksheet& sheet, const QString& new_name);
    // Removes the sheet with its defined names and relationships.
    void remove_sheet(const Worksheet& sheet);
    // The 0-based position of the sheet that opens first; only it is selected.
    void set_active_sheet(int index);

    // Writes the package as a new file at path (a work file: photobook_core's
    // write_replacing puts it in place of a user's file). Worksheet parts are renamed
    // sheet1.xml ... sheetN.xml in sheet order, calcChain.xml and macro parts are dropped,
    // a macro workbook is saved as a plain workbook and pending pictures are written into
    // drawings. These changes only settle the package: saving again writes the same
    // workbook, so a failed save can be retried. Throws base::Error when the file cannot be
    // written; a partly written file is removed.
    void save(const QString& path);

  private:
    explicit Workbook(std::unique_ptr<WorkbookData> data);
    std::unique_ptr<WorkbookData> data_;
    friend class Worksheet;
};

}  // namespace ooxml
