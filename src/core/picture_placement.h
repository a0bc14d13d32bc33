#pragma once

#include <QString>
#include <utility>

#include "core/image_prep.h"
#include "core/ooxml/worksheet.h"
#include "core/template_layout.h"

namespace photobook_core {

// One picture to place: the two-cell anchor of the package layer (columns and rows
// 0-based, offsets and sizes in EMU) and the photo it shows.
struct PictureAnchor : ooxml::TwoCellAnchor {
    QString target;

    bool operator==(const PictureAnchor&) const = default;
};

std::pair<long long, long long> fit_box(int iw, int ih, const SheetLayout& layout);
// (0-based row, offset) of the point distance_emu below the top edge of from_row0.
std::pair<int, long long> walk_rows(const ooxml::Worksheet& ws, int from_row0,
                                    long long distance_emu);
std::pair<int, long long> walk_cols(const ooxml::Worksheet& ws, int from_col0,
                                    long long distance_emu);
PictureAnchor anchor_of(const ooxml::Worksheet& ws, const SheetLayout& layout, const Slot& slot,
                        int row_shift, const QString& src_path, bool apply_exif);
// The same for a picture of the given size (image_size), read before with the photo's other
// facts.
PictureAnchor anchor_of_size(const ooxml::Worksheet& ws, const SheetLayout& layout,
                             const Slot& slot, int row_shift, const QString& src_path,
                             std::pair<int, int> size);

// Embeds the photo of the anchor; max_px 0 means no shrinking.
void add_embedded_image(ooxml::Worksheet& ws, const PictureAnchor& item, int max_px);
// Embeds a picture prepared beforehand (prepare_picture), so that a build can prepare the
// pictures of a sheet on several threads and still add them in photo order.
void add_embedded_image(ooxml::Worksheet& ws, const PictureAnchor& item,
                        const PreparedPicture& picture);

}  // namespace photobook_core
