#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/build_types.h"

namespace photobook_core {

using ProgressFn = std::function<void(const QString&)>;

// Builds one workbook from the jobs. Throws base::Error with the user's message on failure.
BuildResult build_photobook(const std::vector<SheetJob>& jobs, const QString& out_path,
                            const std::optional<QString>& template_path = std::nullopt,
                            const QString& image_mode = QString::fromUtf8(IMAGE_MODE_LINK),
                            int max_px = DEFAULT_MAX_PX, const ProgressFn& progress = {});

// How many threads prepare the pictures of an embed-mode build; 0 (the default) means one
// per processor core. The output does not depend on it; tests use it to prove that.
void set_picture_threads(int count);

}  // namespace photobook_core
