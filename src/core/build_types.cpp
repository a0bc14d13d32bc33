#include "core/build_types.h"

#include "core/path_text.h"
#include "core/photos.h"

namespace photobook_core {

QString PhotoItem::name() const {
    return path_text::file_name(path);
}

SheetJob SheetJob::from_folder(const QString& folder, int kind, bool with_datetime, bool sort) {
    const QString dir = path_text::absolute(folder);
    const QString minor = path_text::file_name(dir);

    SheetJob job;
    job.sheet_name = minor;
    job.minor = minor;
    job.major = strip_date_prefix(path_text::file_name(path_text::parent(dir)));
    QStringList names = list_photos(dir);
    if (sort) {
        names = sort_photos(names, minor);
    }
    for (const QString& name : names) {
        job.photos.push_back(PhotoItem{path_text::join(dir, name), std::nullopt});
    }
    job.kind = kind;
    job.with_datetime = with_datetime;
    job.source_dir = dir;
    return job;
}

}  // namespace photobook_core
