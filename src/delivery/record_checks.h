#pragma once

#include <vector>

#include "delivery/delivery_types.h"

namespace delivery {

// The usual limit of a text field of the record, in Shift_JIS bytes (127 full-width
// characters): longer texts are warned about; beyond HARD_FIELD_BYTES they are refused,
// as no viewer shows them and they are always a slip (a pasted document).
inline constexpr int USUAL_FIELD_BYTES = 254;
inline constexpr int HARD_FIELD_BYTES = 2000;
// A delivered photo should have 1 to 3 million pixels.
inline constexpr qint64 MIN_PIXELS = 1000000;
inline constexpr qint64 MAX_PIXELS = 3000000;

// Everything wrong with one record's texts: characters Shift_JIS cannot hold, missing
// required fields, classes outside their lists, a date that is none, lengths.
std::vector<Problem> check_record(const PhotoRecord& record);

// Characters of a text that belongs to the whole delivery (the standard's name).
std::vector<Problem> check_delivery_text(const QString& field, const QString& value);

}  // namespace delivery
