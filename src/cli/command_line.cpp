#include "cli/command_line.h"

#include <QDir>
#include <QFileInfo>
#include <exception>
#include <vector>

#include "core/build_types.h"
#include "core/photobook_build.h"
#include "core/photos.h"

namespace photobook_cli {

namespace {

// Flushed line by line, so that the progress shows while a long build runs.
void print(std::ostream& out, const QString& line) {
    out << line.toStdString() << '\n' << std::flush;
}

QString usage(const QString& program) {
    const QString name =
        program.isEmpty() ? QStringLiteral("kanamiru-photobook") : QFileInfo(program).fileName();
    return QStringLiteral(
               "使い方: %1 フォルダ [フォルダ ...]\n"
               "  フォルダごとに、その中の写真フォルダから写真帳を作り、\n"
               "  フォルダの隣の Excel フォルダに「フォルダ名_写真帳.xlsx」として保存します。\n"
               "  --embed  写真をリンクではなくブックの中に貼り付けます。")
        .arg(name);
}

QString display(const QString& path) {
    return QDir::toNativeSeparators(path);
}

void build_folder(const QString& arg, const QString& image_mode, std::ostream& out) {
    const QString folder = QDir::cleanPath(QFileInfo(arg).absoluteFilePath());
    const QStringList photo_folders = photobook_core::detect_photo_folders(folder);
    if (photo_folders.isEmpty()) {
        print(out, QStringLiteral("NG %1: 写真フォルダが見つかりません").arg(arg));
        return;
    }
    std::vector<photobook_core::SheetJob> jobs;
    for (const QString& photo_folder : photo_folders) {
        jobs.push_back(photobook_core::SheetJob::from_folder(photo_folder));
    }
    const QFileInfo info(folder);
    const QString out_path =
        QDir(info.absolutePath())
            .filePath(QStringLiteral("Excel/%1_写真帳.xlsx").arg(info.fileName()));
    try {
        const auto result = photobook_core::build_photobook(
            jobs, out_path, std::nullopt, image_mode, photobook_core::DEFAULT_MAX_PX,
            [&out](const QString& text) { print(out, QStringLiteral("  ") + text); });
        print(out, QStringLiteral("OK -> %1").arg(display(result.output_path)));
        for (const QString& warning : result.warnings) {
            print(out, QStringLiteral("   ! ") + warning);
        }
    } catch (const std::exception& e) {
        print(out, QStringLiteral("NG %1: %2").arg(arg, QString::fromUtf8(e.what())));
    }
}

}  // namespace

int run_command_line(const QStringList& args, std::ostream& out) {
    QString image_mode = QString::fromUtf8(photobook_core::IMAGE_MODE_LINK);
    QStringList folders;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--embed")) {
            image_mode = QString::fromUtf8(photobook_core::IMAGE_MODE_EMBED);
        } else {
            folders << args.at(i);
        }
    }
    if (folders.isEmpty()) {
        print(out, usage(args.value(0)));
        return 1;
    }
    for (const QString& folder : folders) {
        build_folder(folder, image_mode, out);
    }
    return 0;
}

}  // namespace photobook_cli
