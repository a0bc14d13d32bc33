// Times the rename tab listing a folder of many photos, and moving the cursor over them.
//
//   rename_bench [N]
//
// Makes N photos (default 2000) of 4000 x 3000 in a temporary folder, a few with pending
// renames, deletions and incoming moves, then times load_files (the goal is well under
// 0.3 s for 2,000 photos) and a cursor move, which reads one picture for the preview.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidgetItem>
#include <QTemporaryDir>
#include <cstdio>

#include "renamer/main_window.h"
#include "settings_store/settings.h"
#include "renamer/row_data.h"
#include "settings_store/settings_location.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;

    QTemporaryDir work;
    settings_store::set_program_dir_override(work.path());
    QDir(work.path()).mkpath(QStringLiteral("photos/other"));
    const QString folder = QDir(work.path()).filePath(QStringLiteral("photos"));
    QImage picture(4000, 3000, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    QByteArray bytes;
    {
        QImage small = picture;
        small.save(QDir(folder).filePath(QStringLiteral("IMG_0000.jpg")), "JPEG", 80);
        QFile first(QDir(folder).filePath(QStringLiteral("IMG_0000.jpg")));
        first.open(QIODevice::ReadOnly);
        bytes = first.readAll();
    }
    for (int i = 1; i < n; ++i) {
        QFile file(
            QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    settings_store::Settings settings;
    renamer::MainWindow window(settings);
    window.resize(1100, 720);
    window.show();
    window.root_dir = folder;
    window.directory = folder;
    window.load_files();
    // Some pending changes, so that the listing restores them too.
    for (int row = 1; row < window.list->count(); row += 50) {
        window._set_pending(window.list->item(row), QStringLiteral("renamed_%1").arg(row));
    }

    constexpr int runs = 5;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < runs; ++i) {
        window.load_files();
    }
    const double listing = clock.nsecsElapsed() / 1e9 / runs;

    clock.restart();
    constexpr int moves = 20;
    for (int i = 0; i < moves; ++i) {
        window.list->move_cursor_wrap(1);
    }
    const double move = clock.nsecsElapsed() / 1e9 / moves;

    std::printf("load_files of %d photos: %.3f s (goal < 0.300 s)\n", n, listing);
    std::printf("cursor move with preview (4000 x 3000 JPEG): %.3f s\n", move);
    settings_store::set_program_dir_override(QString());
    return 0;
}
