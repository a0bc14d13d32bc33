#include "core/build_types.h"

#include <QRegularExpression>

#include "base/path_text.h"
#include "core/photos.h"

namespace photobook_core {

namespace {

// Whether a parent path is the root of a drive ("D:") or of a network share
// ("\\server\share"): such a root has no folder name to give a title.
bool is_volume_root(const QString& path) {
    const QString last = base::path_text::file_name(path);
    if (last.size() == 2 && last[1] == u':' && last[0].isLetter() && last[0].unicode() < 128) {
        return true;
    }
    // Shared by every thread, as dup_suffix_re() in photos.cpp explains.
    static const QRegularExpression share(QStringLiteral(R"(^[\\/]{2}[^\\/]+[\\/][^\\/]+$)"));
    return share.match(path).hasMatch();
}

}  // namespace

QString PhotoItem::name() const {
    return base::path_text::file_name(path);
}

SheetJob SheetJob::from_folder(const QString& folder, int kind, bool with_datetime, bool sort) {
    const QString dir = base::path_text::absolute(folder);
    const QString minor = base::path_text::file_name(dir);

    SheetJob job;
    job.sheet_name = minor;
    job.minor = minor;
    const QString parent = base::path_text::parent(dir);
    job.major =
        is_volume_root(parent) ? QString() : strip_date_prefix(base::path_text::file_name(parent));
    QStringList names = list_photos(dir);
    if (sort) {
        names = sort_photos(names, minor);
    }
    for (const QString& name : names) {
        job.photos.push_back(PhotoItem{base::path_text::join(dir, name), std::nullopt});
    }
    job.kind = kind;
    job.with_datetime = with_datetime;
    job.source_dir = dir;
    return job;
}

}  // namespace photobook_core
