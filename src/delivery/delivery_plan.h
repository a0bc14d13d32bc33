#pragma once

#include <functional>
#include <vector>

#include "delivery/delivery_types.h"

namespace delivery {

// The delivery name of the n-th photo (1-based): P0000001 and the source's extension in
// upper case, ".JPEG" shortened to ".JPG" so that every name keeps the 8.3 form.
QString delivery_file_name(int serial, const QString& source_path);

// Numbers the photos of rows in book order, resolves each record and reads each photo's
// header (capture date, pixels, size), and lists every problem with folder, photo and
// field. stop, when it answers true, ends the reading early with what was found so far
// marked as stopped (one error). Never throws.
DeliveryPlan plan_delivery(const std::vector<SourceRow>& rows, const QString& standard,
                           const std::function<bool()>& stop = {});

// "写真 12 枚、4.5 MB" and the count of photos with an electronic blackboard.
QString plan_summary(const DeliveryPlan& plan);

}  // namespace delivery
