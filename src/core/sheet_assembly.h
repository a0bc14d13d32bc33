#pragma once

#include <QString>
#include <map>
#include <optional>
#include <utility>

#include "core/build_types.h"
#include "core/ooxml/workbook.h"
#include "core/photo_header.h"
#include "core/template_layout.h"

namespace photobook_core {

inline const ooxml::Border NO_BORDER{};
inline constexpr int PAGE_PREVIEW_ZOOM = 100;

// A sheet name the workbook accepts and that no sheet of wb bears yet.
QString safe_sheet_name(const QString& name, const ooxml::Workbook& wb);
// Removes every sheet whose name is not a value of forms.
void strip_template_sheets(ooxml::Workbook& wb, const std::map<int, QString>& forms);
// The new sheet of a job with the layout of its form; nothing when there is no form of
// the job's kind.
std::optional<std::pair<ooxml::Worksheet, SheetLayout>> prepare_sheet(
    ooxml::Workbook& wb, const SheetJob& job, const std::map<int, QString>& forms,
    BuildResult& result);
// Copies rows 1..page_rows to the rows beginning at dest_start.
void clone_page(ooxml::Worksheet& ws, int page_rows, int dest_start, int max_col = 0);

// The text value of each kind for one photo, in kind order. header, when given, is the
// photo's header read before, so that its capture date costs no second read.
std::vector<std::pair<TextKind, QString>> photo_text_values(const SheetJob& job,
                                                            const PhotoItem& photo, bool labelled,
                                                            const PhotoHeader* header = nullptr);
// Writes the texts of photo i (and the page texts when it opens its page), then clears
// its frame.
void write_photo_texts(ooxml::Worksheet& ws, const SheetLayout& layout, const SheetJob& job,
                       int photo_index, const PhotoHeader* header = nullptr);
void clear_frame(ooxml::Worksheet& ws, const Slot& slot, int row_shift);
// Empties the text cells of the frames n .. total_page * per_page - 1.
void clear_empty_frame_texts(ooxml::Worksheet& ws, const SheetLayout& layout, int photo_count,
                             int total_page);
int total_pages(const SheetLayout& layout, int photo_count);
void setup_page_view(ooxml::Worksheet& ws, const SheetLayout& layout, int total_page);

QString normalize_output_path(const QString& path);

}  // namespace photobook_core
