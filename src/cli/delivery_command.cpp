/*
 * Turns a delivery request into source rows, plans them and writes the PHOTO folder, telling each
 * step as a line on out. Rows come either from parent folders, with the book's default order,
 * captions and classes, or from a saved project's "photobook" section, which brings its own order,
 * exclusions, captions, standard, DTD file, classes and per-photo edits. run_delivery lists the
 * photo trees, prints every problem of the plan, writes nothing when any is an error, and
 * otherwise calls write_delivery; a base::Error from it becomes an NG line.
 */
#include "cli/delivery_command.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "base/error.h"
#include "base/path_text.h"
#include "core/build_types.h"
#include "core/photos.h"
#include "delivery/delivery_export.h"
#include "delivery/delivery_plan.h"
#include "delivery/record_resolution.h"
#include "photobook_tab/project_section.h"
#include "project_store/project_file.h"

namespace photobook_cli {

namespace {

namespace pt = base::path_text;

void print(std::ostream& out, const QString& line) {
    out << line.toStdString() << '\n' << std::flush;
}

// The rows of parent folders with the book's defaults: every photo folder, its photos in
// the standard order, classes from the folder's name.
std::vector<delivery::SourceRow> rows_of_folders(const QStringList& folders, std::ostream& out,
                                                 bool& ok) {
    // ok is only ever cleared here: a folder without photo folders gets an NG line and is skipped
    // while the other folders still give rows.
    std::vector<delivery::SourceRow> rows;
    for (const QString& arg : folders) {
        // Cleaned and made absolute as build_folder does, so the photo folders are found from the
        // same path.
        const QString folder = QDir::cleanPath(QFileInfo(arg).absoluteFilePath());
        const QStringList photo_folders = photobook_core::detect_photo_folders(folder);
        if (photo_folders.isEmpty()) {
            print(out, QStringLiteral("NG %1: 写真フォルダが見つかりません").arg(arg));
            ok = false;
            continue;
        }
        for (const QString& photo_folder : photo_folders) {
            const auto job = photobook_core::SheetJob::from_folder(photo_folder);
            delivery::SourceRow row;
            row.folder = photo_folder;
            row.minor = job.minor;
            row.classes = delivery::default_classes(photo_folder);
            for (const auto& item : job.photos) {
                // Only path and caption come from the job; the last two members stay empty,
                // whereas rows_of_project fills the third with the project's edits for the path.
                row.photos.push_back({item.path, item.caption, {}, std::nullopt});
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// The rows of a saved project as the tab would show them: its rows in order with their
// photo order, exclusions and captions; photos gone since left out, photos added since at
// the end; the classes and edits of its delivery.
std::optional<std::vector<delivery::SourceRow>> rows_of_project(const QString& file,
                                                                QString& standard,
                                                                QString& dtd_file,
                                                                std::ostream& out) {
    const auto data = project_store::load(file);
    // A file that does not load, lacks a "photobook" section or whose section fails to parse all
    // end in the same NG below; the default iterator only gives section a value when data is
    // empty.
    const auto section = data ? data->find("photobook") : nlohmann::ordered_json::const_iterator();
    std::optional<photobook_tab::SectionData> parsed;
    if (data && section != data->end()) {
        parsed = photobook_tab::parse_section(*section, photobook_core::DEFAULT_KIND);
    }
    if (!parsed) {
        print(out, QStringLiteral("NG %1: プロジェクトファイルを読み込めません").arg(file));
        return std::nullopt;
    }
    // A project whose parent folder is gone is refused whole rather than row by row.
    if (!QFileInfo(parsed->root).isDir()) {
        print(out, QStringLiteral("NG %1: 親フォルダ「%2」が見つかりません")
                       .arg(file, QDir::toNativeSeparators(parsed->root)));
        return std::nullopt;
    }
    // Out-parameters, set only after both checks passed.
    standard = parsed->delivery.standard;
    dtd_file = parsed->delivery.dtd_file;
    std::vector<delivery::SourceRow> rows;
    for (const photobook_tab::RowState& state : parsed->rows) {
        // Rows switched off, or whose folder has since vanished, are skipped without a line.
        if (!state.use || !QFileInfo(state.folder).isDir()) {
            continue;
        }
        delivery::SourceRow row;
        row.folder = state.folder;
        row.minor = state.minor.trimmed();
        row.with_minor = state.with_minor;
        row.with_caption = state.with_caption;
        // The project's classes for this folder when it has any; otherwise those derived from the
        // folder's name.
        row.classes =
            parsed->delivery.rows.value(state.folder, delivery::default_classes(state.folder));
        // Matched by file name: with a.jpg and b.jpg listed and a.jpg and c.jpg on disk, the
        // entries become a, b, c, with c used and without caption; b is dropped below because it
        // is no longer a file.
        QSet<QString> listed;
        photobook_tab::PhotoList entries = parsed->photos.list(state.folder);
        for (const photobook_tab::PhotoEntry& e : entries) {
            listed.insert(pt::file_name(e.path));
        }
        const QStringList on_disk = photobook_core::list_photos(state.folder);
        for (const QString& name : on_disk) {
            if (!listed.contains(name)) {
                entries << photobook_tab::PhotoEntry{QDir(state.folder).filePath(name), true, {}};
            }
        }
        for (const photobook_tab::PhotoEntry& e : entries) {
            if (e.used && QFileInfo(e.path).isFile()) {
                row.photos.push_back(
                    {e.path, e.caption, parsed->delivery.photos.value(e.path), std::nullopt});
            }
        }
        // A row left with no photo is not delivered at all.
        if (!row.photos.empty()) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

}  // namespace

bool run_delivery(const DeliveryRequest& request, std::ostream& out) {
    // Cleared only by rows_of_folders, so a skipped parent folder makes the result false even when
    // the folder was written for the others.
    bool ok = true;
    QString standard = QString::fromUtf8(delivery::DEFAULT_STANDARD);
    delivery::ExportOptions options;
    options.replace_existing = request.replace;
    std::vector<delivery::SourceRow> rows;
    if (!request.project_file.isEmpty()) {
        const auto project_rows =
            rows_of_project(request.project_file, standard, options.dtd_file, out);
        if (!project_rows) {
            return false;
        }
        rows = *project_rows;
    } else {
        rows = rows_of_folders(request.folders, out, ok);
        // In folder mode the given parent folders are photo trees too, besides each row's folder
        // added below; with a project only the row folders are.
        for (const QString& folder : request.folders) {
            options.photo_trees << QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        }
    }
    for (const delivery::SourceRow& row : rows) {
        options.photo_trees << row.folder;
    }
    const delivery::DeliveryPlan plan = delivery::plan_delivery(rows, standard);
    for (const delivery::Problem& problem : plan.problems) {
        print(out, problem.severity == delivery::Severity::error
                       ? QStringLiteral("NG ") + problem.line()
                       : QStringLiteral("   ! ") + problem.line());
    }
    // Warnings alone do not stop the writing; any error does, after every problem has been
    // printed.
    if (plan.has_errors()) {
        print(out, QStringLiteral("NG 電子納品データを作成できません（直すところ %1 件）")
                       .arg(plan.error_count()));
        return false;
    }
    try {
        print(out, QStringLiteral("  %1 をコピー中...").arg(delivery::plan_summary(plan)));
        const delivery::ExportResult result =
            delivery::write_delivery(plan, request.target_dir, options);
        print(out, QStringLiteral("OK -> %1").arg(QDir::toNativeSeparators(result.folder)));
        // A non-empty left_aside means the new folder was written but the old one could not be
        // deleted: a warning, not a failure.
        if (!result.left_aside.isEmpty()) {
            print(out, QStringLiteral("   ! 前の PHOTO フォルダを削除できませんでした: %1")
                           .arg(QDir::toNativeSeparators(result.left_aside)));
        }
    } catch (const base::Error& e) {
        QString text = e.message();
        // The hint depends on the message text alone: any Error whose message contains すでに gets
        // it.
        if (text.contains(QStringLiteral("すでに"))) {
            text += QStringLiteral("置き換えるときは --replace を付けてください。");
        }
        print(out, QStringLiteral("NG ") + text);
        return false;
    }
    // True only when the folder was written and no parent folder was skipped.
    return ok;
}

}  // namespace photobook_cli
