#include "core/photobook_build.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>

#include "core/drawing_injection.h"
#include "base/error.h"
#include "base/write_replacing.h"
#include "core/image_prep.h"
#include "core/ooxml/workbook.h"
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

void make_output_folder(const QString& out_path) {
    const QString folder = QFileInfo(out_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw base::Error(QStringLiteral("出力先のフォルダを作成できません: %1")
                        .arg(QDir::toNativeSeparators(folder)));
    }
}

// Prepares the sheet's pictures on the pool's threads and adds them in photo order, so
// the package is the same whatever the number of threads.
void embed_pictures(ooxml::Worksheet& ws, const std::vector<PictureAnchor>& anchors,
                    PicturePool& pool) {
    std::vector<std::size_t> tickets;
    tickets.reserve(anchors.size());
    for (const auto& anchor : anchors) {
        tickets.push_back(pool.submit(anchor.target));
    }
    for (std::size_t k = 0; k < anchors.size(); ++k) {
        add_embedded_image(ws, anchors[k], pool.take(tickets[k]));
    }
}

}  // namespace

BuildResult build_photobook(const std::vector<SheetJob>& jobs, const QString& out_path,
                            const std::optional<QString>& template_path, const QString& image_mode,
                            int max_px, const ProgressFn& progress) {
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
    ooxml::Workbook wb = ooxml::Workbook::open(tpl);

    const std::map<int, QString> forms = find_form_templates(wb);
    if (forms.empty()) {
        throw base::Error(QStringLiteral("テンプレートから帳票の雛形シートを検出できませんでした。"));
    }
    _strip_template_sheets(wb, forms);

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
    std::map<QString, std::vector<PictureAnchor>> plan;
    std::optional<PicturePool> pool;
    if (!link) {
        pool.emplace(max_px, picture_thread_count());
    }

    for (const SheetJob* job : todo) {
        if (!forms.count(job->kind)) {
            result.warnings.append(QStringLiteral("「%1」の雛形がテンプレートにありません: %2")
                                       .arg(kind_label(job->kind), job->sheet_name));
            continue;
        }
        auto prepared = _prepare_sheet(wb, *job, forms, result);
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
            throw base::Error(QStringLiteral("写真が多すぎて、シート「%1」の行に収まりません (%2 枚)。")
                            .arg(name)
                            .arg(n));
        }
        std::vector<PictureAnchor> anchors(job->photos.size());
        // Writes the texts of one page's photos (0-based) and places their pictures.
        const auto fill_page = [&](int page) {
            const int end = std::min(n, (page + 1) * layout.per_page);
            for (int i = page * layout.per_page; i < end; ++i) {
                write_photo_texts(ws, layout, *job, i);
                const QString& path = job->photos[i].path;
                if (link && is_rotated_by_exif(path)) {
                    ++rotated;
                }
                const Slot& slot = layout.slots[i % layout.per_page];
                anchors[i] =
                    _anchor_of(ws, layout, slot, page * layout.page_rows, path, apply_exif);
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
        _setup_page_view(ws, layout, total);

        if (link) {
            plan[name] = std::move(anchors);
        } else {
            report(progress, QStringLiteral("%1: 画像を埋め込み中...").arg(name));
            embed_pictures(ws, anchors, *pool);
        }
    }
    pool.reset();

    if (result.created_sheets.isEmpty()) {
        // The reasons (the missing forms) follow the message.
        QStringList lines{QStringLiteral("貼り付けできるシートがありませんでした。")};
        lines += result.warnings;
        throw base::Error(lines.join(u'\n'));
    }
    if (rotated > 0) {
        result.warnings.append(
            QStringLiteral("縦位置で撮った写真が %1 "
                           "枚あります。リンク貼り付けではエクセルが向きを直せないため、"
                           "横向きに貼られます。設定で「シート内にデータを貼り付け」か「データ貼付"
                           "け後に縮小」を選ぶと、"
                           "正しい向きになります。")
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
    base::write_replacing(out, [&](const QString& work_path) { wb.save(work_path); });

    report(progress, QStringLiteral("完了: %1").arg(QFileInfo(out).fileName()));
    return result;
}

}  // namespace photobook_core
