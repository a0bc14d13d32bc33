#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "base/error.h"
#include "core/build_types.h"

namespace photobook_core {

using ProgressFn = std::function<void(const QString&)>;
// Asked between pages and between pictures; true stops the build there.
using CancelFn = std::function<bool()>;
// (photos done, photos to do): at the start, then as each photo is placed (linked) or
// embedded. Photos of sheets whose form the template lacks are not counted.
using CountFn = std::function<void(int, int)>;

// A build stopped by its cancel hook. Nothing has been written to the output path then.
class BuildCancelled : public base::Error {
  public:
    BuildCancelled() : base::Error(QStringLiteral("写真帳の作成を取り消しました。")) {}
};

// Builds one workbook from the jobs. Throws base::Error with the user's message on failure.
// When embedding, a photo that cannot be read leaves its frame empty and is named in the
// warnings; only when no photo at all can be read does the build fail.
BuildResult build_photobook(const std::vector<SheetJob>& jobs, const QString& out_path,
                            const std::optional<QString>& template_path = std::nullopt,
                            const QString& image_mode = QString::fromUtf8(IMAGE_MODE_LINK),
                            int max_px = DEFAULT_MAX_PX, const ProgressFn& progress = {},
                            const CancelFn& cancelled = {}, const CountFn& counted = {});

}  // namespace photobook_core
