#include "core/photobook_build.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <system_error>

#include "base/error.h"
#include "base/system_error_text.h"
#include "base/write_replacing.h"
#include "core/drawing_injection.h"
#include "core/image_prep.h"
#include "core/ooxml/workbook.h"
#include "core/photo_header.h"
#include "core/photos.h"
#include "core/picture_placement.h"
#include "core/picture_pool.h"
#include "core/sheet_assembly.h"
#include "core/template_layout.h"
#include "core/template_locate.h"

namespace photobook_core {

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

void report(const ProgressFn& progress, const QString& text) {
    if (progress) {
        progress(text);
    }
}

QString locate_template(const std::optional<QString>& template_path, const QString& out_path) {
    std::optional<QString> found = template_path;
    if (!found) {
        found = find_template(QFileInfo(out_path).absolutePath());
    }
    if (!found || !QFileInfo(*found).isFile()) {
        throw base::Error(
            QStringLiteral(
                "テンプレート「%1」が見つかりません。\nアプリと同じ場所(%2)に置いてください。")
                .arg(u8(TEMPLATE_NAME), QDir::toNativeSeparators(app_dir())));
    }
    return *found;
}

// The template, or a failure that says it is the template that is damaged: the package
// layer's reason (which part, the parser's words) follows for whoever repairs it.
ooxml::Workbook open_template(const QString& path) {
    try {
        return ooxml::Workbook::open(path);
    } catch (const base::Error& error) {
        QString reason = error.message();
        // The package layer's first line names the file again.
        if (const qsizetype newline = reason.indexOf(u'\n'); newline >= 0) {
            reason = reason.mid(newline + 1);
        }
        throw base::Error(
            QStringLiteral("テンプレート「%1」が壊れているか、Excel のブックではないため読み込めま"
                           "せん。アプリに付いているテンプレートに置き換えてください。\n%2")
                .arg(QDir::toNativeSeparators(path), reason));
    }
}

void check_cancel(const CancelFn& cancelled) {
    if (cancelled && cancelled()) {
        throw BuildCancelled();
    }
}

// The file that stands where the folder or one of the folders above it should be, or none.
QString file_in_the_way(const QString& folder) {
    QFileInfo info(folder);
    while (!info.exists() && !info.isSymLink()) {
        const QString up = info.absolutePath();
        if (up == info.absoluteFilePath()) {
            return QString();
        }
        info = QFileInfo(up);
    }
    return info.isDir() ? QString() : info.absoluteFilePath();
}

void make_output_folder(const QString& out_path) {
    const QString folder = QFileInfo(out_path).absolutePath();
    if (QFileInfo(folder).isDir()) {
        return;
    }
    if (const QString file = file_in_the_way(folder); !file.isEmpty()) {
        throw base::Error(
            QStringLiteral("出力先のフォルダ「%1」を作成できません: 同じ名前のファイル「%2」が"
                           "あるためです。そのファイルの名前を変えるか、別の保存先を選んで"
                           "ください。")
                .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(file)));
    }
    std::error_code code;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), code);
    if (code || !QFileInfo(folder).isDir()) {
        throw base::Error(QStringLiteral("出力先のフォルダ「%1」を作成できません: %2")
                              .arg(QDir::toNativeSeparators(folder),
                                   code ? base::system_error_message(code.value())
                                        : QStringLiteral("同じ名前のファイルがあります")));
    }
}

// A photo as warnings name it: its folder's name and its own.
QString shown_name(const SheetJob& job, const QString& path) {
    const QFileInfo info(path);
    const QString folder =
        job.source_dir.isEmpty() ? info.dir().dirName() : QFileInfo(job.source_dir).fileName();
    return folder + u'/' + info.fileName();
}

// Photos whose picture could not be read while embedding: each keeps an empty frame.
struct UnreadPhotos {
    struct Photo {
        int sheet = 0;  // the sheet's place among the jobs
        int index = 0;  // the photo's place in its sheet
        QString name;
        QString reason;
    };
    std::vector<Photo> photos;
    int embedded = 0;

    void add(const SheetJob& job, int sheet, int index, const base::Error& error) {
        photos.push_back({sheet, index, shown_name(job, job.photos[index].path), error.message()});
    }
    // In the order of the book: a sheet's pages are not read in order.
    std::vector<Photo> in_order() const {
        std::vector<Photo> sorted = photos;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Photo& a, const Photo& b) {
            return std::pair(a.sheet, a.index) < std::pair(b.sheet, b.index);
        });
        return sorted;
    }
};

// Prepares the sheet's pictures on the pool's threads and adds them in photo order, so
// the package is the same whatever the number of threads. A photo already known to be
// unreadable (failed) is not tried again; one whose picture fails to prepare joins them.
void embed_pictures(ooxml::Worksheet& ws, const SheetJob& job, int sheet,
                    const std::vector<PictureAnchor>& anchors, const std::vector<bool>& failed,
                    PicturePool& pool, const CancelFn& cancelled, UnreadPhotos& unread,
                    const std::function<void()>& photo_done) {
    std::vector<std::optional<std::size_t>> tickets(anchors.size());
    for (std::size_t k = 0; k < anchors.size(); ++k) {
        if (!failed[k]) {
            tickets[k] = pool.submit(anchors[k].target);
        }
    }
    for (std::size_t k = 0; k < anchors.size(); ++k) {
        check_cancel(cancelled);
        if (tickets[k]) {
            std::optional<PreparedPicture> picture;
            try {
                picture = pool.take(*tickets[k]);
            } catch (const base::Error& error) {
                unread.add(job, sheet, int(k), error);
            }
            if (picture) {
                add_embedded_image(ws, anchors[k], *picture);
                ++unread.embedded;
            }
        }
        photo_done();
    }
}

}  // namespace

BuildResult build_photobook(const std::vector<SheetJob>& jobs, const QString& out_path,
                            const std::optional<QString>& template_path, const QString& image_mode,
                            int max_px, const ProgressFn& progress, const CancelFn& cancelled,
                            const CountFn& counted) {
    std::vector<const SheetJob*> todo;
    for (const auto& job : jobs) {
        if (!job.photos.empty()) {
            todo.push_back(&job);
        }
    }
    if (todo.empty()) {
        throw base::Error(QStringLiteral("貼り付ける写真がありません。"));
    }

    // Photos whose names cannot be read are not in the jobs: say which were left out.
    QStringList unreadable_names;
    for (const SheetJob* job : todo) {
        if (!job->source_dir.isEmpty()) {
            for (const QString& name : undecodable_photo_names(job->source_dir)) {
                unreadable_names.append(QFileInfo(job->source_dir).fileName() + u'/' + name);
            }
        }
    }

    const QString tpl = locate_template(template_path, out_path);
    const QString out = normalize_output_path(out_path);
    make_output_folder(out);
    // A build killed outright (SIGKILL, a power cut) left its hidden work file beside the
    // output; it goes now rather than at the save, which a failing build never reaches.
    base::remove_leftover_work_files(out);

    report(progress, QStringLiteral("テンプレートを読み込み中: %1").arg(QFileInfo(tpl).fileName()));
    ooxml::Workbook wb = open_template(tpl);

    const std::map<int, QString> forms = find_form_templates(wb);
    if (forms.empty()) {
        throw base::Error(
            QStringLiteral("テンプレートから帳票の雛形シートを検出できませんでした。"));
    }
    strip_template_sheets(wb, forms);

    int photos_total = 0;
    for (const SheetJob* job : todo) {
        photos_total += forms.count(job->kind) ? int(job->photos.size()) : 0;
    }
    int photos_done = 0;
    const auto photo_done = [&] {
        ++photos_done;
        if (counted) {
            counted(photos_done, photos_total);
        }
    };
    if (counted) {
        counted(0, photos_total);
    }
    UnreadPhotos unread;

    BuildResult result;
    result.output_path = out;
    if (!unreadable_names.isEmpty()) {
        result.warnings.append(
            QStringLiteral("名前の文字コードが読めないため、次の写真は貼り付けていません: %1")
                .arg(unreadable_names.join(QStringLiteral("、"))));
    }
    const bool link = image_mode == u8(IMAGE_MODE_LINK);
    // Link mode shows the stored picture, which the spreadsheet does not turn upright;
    // embedded pictures are turned upright before they are stored.
    const bool apply_exif = !link;
    int rotated = 0;
    QStringList truncated_names;
    std::map<QString, std::vector<PictureAnchor>> plan;
    std::optional<PicturePool> pool;
    if (!link) {
        pool.emplace(max_px, picture_thread_count());
    }

    int sheet = -1;
    for (const SheetJob* job : todo) {
        ++sheet;
        if (!forms.count(job->kind)) {
            result.warnings.append(QStringLiteral("「%1」の雛形がテンプレートにありません: %2")
                                       .arg(kind_label(job->kind), job->sheet_name));
            continue;
        }
        auto prepared = prepare_sheet(wb, *job, forms, result);
        if (!prepared) {
            continue;
        }
        auto& [ws, layout] = *prepared;
        const QString name = ws.name();
        const int n = int(job->photos.size());
        // One pass over both placeholders: a "%1" inside a folder name must stay as it is.
        report(progress, QStringLiteral("%1: 写真 %2 枚").arg(name, QString::number(n)));
        result.counts.emplace_back(name, n);

        if (layout.cell_w <= 0 || layout.cell_h <= 0) {
            throw base::Error(QStringLiteral("雛形シート「%1」の写真枠の幅か高さが 0 です。")
                                  .arg(forms.at(job->kind)));
        }
        const int total = total_pages(layout, n);
        if (static_cast<long long>(total) * layout.page_rows > ooxml::MAX_ROW) {
            const long long pages_that_fit = ooxml::MAX_ROW / std::max(1, layout.page_rows);
            if (pages_that_fit < 2) {
                // Not a matter of the number of photos: the form itself is as tall as a sheet.
                throw base::Error(
                    QStringLiteral("雛形シート「%1」の 1 ページが %2 行もあり、写真帳のページを"
                                   "並べられません。テンプレートの印刷範囲か写真枠がシートの最後"
                                   "の行まで広がっていないか確かめてください。")
                        .arg(forms.at(job->kind), QString::number(layout.page_rows)));
            }
            throw base::Error(
                QStringLiteral("写真が多すぎて、シート「%1」に入りきりません（%2 枚。1 シートに"
                               "%3 枚までです）。フォルダを分けてください。")
                    .arg(name, QString::number(n),
                         QString::number(pages_that_fit * layout.per_page)));
        }
        std::vector<PictureAnchor> anchors(job->photos.size());
        // Embedding only: photos whose size could not be read get no picture.
        std::vector<bool> failed(job->photos.size(), false);
        // Writes the texts of one page's photos (0-based) and places their pictures.
        const auto fill_page = [&](int page) {
            check_cancel(cancelled);
            const int end = std::min(n, (page + 1) * layout.per_page);
            for (int i = page * layout.per_page; i < end; ++i) {
                check_cancel(cancelled);
                const QString& path = job->photos[i].path;
                // One read gives the date, the size and the orientation.
                const PhotoHeader header = read_photo_header(path);
                std::pair<int, int> size;
                if (link) {
                    write_photo_texts(ws, layout, *job, i, &header);
                    if (is_rotated_by_exif(path, header)) {
                        ++rotated;
                    }
                    if (header.truncated) {
                        truncated_names.append(shown_name(*job, path));
                    }
                    size = image_size(path, header, apply_exif);
                } else {
                    // A photo that cannot be read keeps its texts, so that the reader of
                    // the book sees which photo is missing, and its frame stays empty.
                    try {
                        write_photo_texts(ws, layout, *job, i, &header);
                        size = image_size(path, header, apply_exif);
                    } catch (const base::Error& error) {
                        unread.add(*job, sheet, i, error);
                        failed[i] = true;
                        if (job->with_datetime && !header.opened) {
                            SheetJob dateless = *job;
                            dateless.with_datetime = false;
                            write_photo_texts(ws, layout, dateless, i, &header);
                        }
                        continue;
                    }
                }
                const Slot& slot = layout.slots[i % layout.per_page];
                anchors[i] = anchor_of_size(ws, layout, slot, page * layout.page_rows, path, size);
                if (link) {
                    photo_done();
                }
            }
            if (page == total - 1) {
                clear_empty_frame_texts(ws, layout, n, total);
            }
        };
        const auto page_start = [&](int page) { return page * layout.page_rows + 1; };
        // Pages count from 0 here. The first page is the pattern of every copy, so it is
        // filled last. A page is filled once the next one exists, as a picture ending at
        // its foot reaches the next page's first row, and is then finished: its rows leave
        // memory, which thereby stays the same for a folder of thousands of photos as for a
        // few. The second page stays until the first has been filled.
        for (int page = 1; page < total; ++page) {
            if (page == 1) {
                clone_page(ws, layout.page_rows, page_start(1), layout.print_right());
            }
            if (page + 1 < total) {
                clone_page(ws, layout.page_rows, page_start(page + 1), layout.print_right());
            }
            fill_page(page);
            if (page >= 2) {
                ws.finish_rows(page_start(page), page_start(page + 1) - 1);
            }
        }
        fill_page(0);
        setup_page_view(ws, layout, total);

        if (link) {
            plan[name] = std::move(anchors);
        } else {
            report(progress, QStringLiteral("%1: 画像を埋め込み中...").arg(name));
            embed_pictures(ws, *job, sheet, anchors, failed, *pool, cancelled, unread, photo_done);
        }
    }
    pool.reset();
    if (!unread.photos.empty()) {
        QStringList names;
        QStringList reasons;
        for (const UnreadPhotos::Photo& photo : unread.in_order()) {
            names.append(photo.name);
            reasons.append(photo.reason);
        }
        if (unread.embedded == 0) {
            constexpr int SHOWN = 5;
            QStringList lines{
                QStringLiteral("どの写真も読み込めなかったため、写真帳を作れませんでした。")};
            lines += reasons.mid(0, SHOWN);
            if (reasons.size() > SHOWN) {
                lines.append(QStringLiteral("ほか %1 枚").arg(reasons.size() - SHOWN));
            }
            throw base::Error(lines.join(u'\n'));
        }
        result.warnings.append(QStringLiteral("次の写真は読み込めないため、枠を空けてあります: %1")
                                   .arg(names.join(QStringLiteral("、"))));
    }

    if (result.created_sheets.isEmpty()) {
        // The reasons (the missing forms) follow the message.
        QStringList lines{QStringLiteral("貼り付けできるシートがありませんでした。")};
        lines += result.warnings;
        throw base::Error(lines.join(u'\n'));
    }
    if (!truncated_names.isEmpty()) {
        // Embedding refuses such a photo; a link shows what there is of it.
        result.warnings.append(
            QStringLiteral("画像が途中で切れているため、次の写真は一部しか表示されません: %1")
                .arg(truncated_names.join(QStringLiteral("、"))));
    }
    if (rotated > 0) {
        result.warnings.append(
            QStringLiteral("縦位置で撮った写真が %1 "
                           "枚あります。リンク貼り付けではエクセルが向きを直せないため、"
                           "横向きに貼られます。「設定」の「写真貼り付け方法」で"
                           "「シート内にデータを貼り付け」を選ぶと、正しい向きになります。")
                .arg(rotated));
    }

    for (const auto& [kind, form_name] : forms) {
        if (const auto form = wb.sheet(form_name)) {
            wb.remove_sheet(*form);
        }
    }
    wb.set_active_sheet(0);

    report(progress, QStringLiteral("保存中..."));
    if (link) {
        inject_drawings(wb, plan);
        report(progress, QStringLiteral("画像を配置中..."));
    }
    // The last point at which a stop leaves the earlier workbook as it was.
    check_cancel(cancelled);
    base::write_replacing(out, [&](const QString& work_path) { wb.save(work_path); });

    report(progress, QStringLiteral("完了: %1").arg(QFileInfo(out).fileName()));
    return result;
}

}  // namespace photobook_core
