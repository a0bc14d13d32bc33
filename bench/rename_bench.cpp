// Times the rename tab listing a folder of many camera photos, and moving the cursor
// over them.
//
//   rename_bench [N] [--distinct D]
//
// Places N camera-like photos (default 2000; bench/camera_photo.h: 4000 x 3000, about 5 MB,
// EXIF dates and a thumbnail, every fourth on its side) in one folder; they are made on
// every core once and kept in the system's temporary folder for later runs, and beyond D
// distinct photos (default 2000) hard links repeat them under further names. A few get
// pending renames, deletions and incoming moves. Times the first load_files, after the
// photos were dropped from the file cache (as after copying them from a card and a while of
// other work), then warm ones (the goal is well under 0.3 s for 2,000 photos), and cursor
// moves: their time on the GUI thread and until the preview's picture is shown. A listing
// reads the folder's entries only, never a photo's bytes (capture dates are read after it,
// on their own): the first one measures the folder read and the list's filling; the file
// cache the photos were dropped from matters only for the previews that follow.
#include <vips/vips8>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <QEventLoop>
#include "camera_photo.h"

#include "renamer/file_list_widget.h"
#include "renamer/main_window.h"
#include "renamer/preview_label.h"
#include "renamer/row_data.h"
#include "settings_store/settings.h"
#include "settings_store/settings_location.h"

namespace {

// Asks the kernel to forget the cached pages of the photos (only pages nobody changed
// are dropped): the next read comes from the disk, as on a first visit.
bool drop_from_file_cache(const QStringList& paths) {
#ifndef _WIN32
    bool all = true;
    for (const QString& path : paths) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
            all = false;
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return all;
#else
    Q_UNUSED(paths);
    return false;
#endif
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (VIPS_INIT(argv[0])) {
        vips_error_exit(nullptr);
    }
    int n = 2000;
    int distinct = 2000;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--distinct") && i + 1 < args.size()) {
            distinct = std::max(1, args[++i].toInt());
        } else if (args[i].toInt() > 0) {
            n = args[i].toInt();
        } else {
            std::fprintf(stderr, "usage: rename_bench [N] [--distinct D]\n");
            return 2;
        }
    }

    QTemporaryDir work;
    settings_store::set_program_dir_override(work.path());
    const QString root = QDir(work.path()).filePath(QStringLiteral("photos"));
    const QStringList photos = bench::place_camera_photos(root, n, 1, distinct);
    const QString folder = QFileInfo(photos.first()).absolutePath();
    QDir(root).mkpath(QStringLiteral("other"));
    const bool dropped = drop_from_file_cache(photos);

    settings_store::Settings settings;
    renamer::MainWindow window(settings);
    window.resize(1100, 720);
    window.show();
    // A listing runs on a worker; the time is until its rows are in the list.
    const auto list_and_wait = [&window] {
        QEventLoop loop;
        QObject::connect(&window.session(), &renamer::RenameSession::listed, &loop,
                         &QEventLoop::quit);
        window.session().relist();
        loop.exec();
    };
    QElapsedTimer clock;
    clock.start();
    {
        QEventLoop loop;
        QObject::connect(&window.session(), &renamer::RenameSession::listed, &loop,
                         &QEventLoop::quit);
        window.session().restore(root, folder, {}, std::nullopt, {}, {});
        loop.exec();
    }
    const double first = clock.nsecsElapsed() / 1e9;
    // Some pending changes, so that the listing restores them too.
    for (int row = 1; row < window.session().row_count(); row += 50) {
        window.session().set_stem(row, QStringLiteral("renamed_%1").arg(row));
    }

    constexpr int runs = 5;
    std::vector<double> warm;
    for (int i = 0; i < runs; ++i) {
        clock.restart();
        list_and_wait();
        warm.push_back(clock.nsecsElapsed() / 1e9);
    }
    const double listing = median(warm);

    // The preview reads its picture off the GUI thread: a move costs the GUI thread little,
    // and the picture follows. Waits for the current photo's picture, not a late one of an
    // earlier photo.
    auto* list = window.findChild<renamer::FileListWidget*>(QStringLiteral("list"));
    auto* preview = window.findChild<renamer::PreviewLabel*>(QStringLiteral("preview"));
    // A cursor move as the user makes it: ↓ in the list.
    const auto move_down = [list] {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(list, &down);
    };
    const auto wait_for_picture = [&window, list, preview] {
        const QString current = window.session().row(list->current_row()).path;
        QEventLoop loop;
        QObject::connect(preview, &renamer::PreviewLabel::shown, &loop, [&](const QString& path) {
            if (path == current) {
                loop.quit();
            }
        });
        loop.exec();
    };
    constexpr int moves = 20;
    std::vector<double> on_gui_thread;
    std::vector<double> until_shown;
    for (int i = 0; i < moves; ++i) {
        clock.restart();
        move_down();
        on_gui_thread.push_back(clock.nsecsElapsed() / 1e9);
        wait_for_picture();
        until_shown.push_back(clock.nsecsElapsed() / 1e9);
    }
    // A held arrow key: moves faster than pictures are read; only the last one is shown.
    clock.restart();
    for (int i = 0; i < moves; ++i) {
        move_down();
    }
    wait_for_picture();
    const double burst = clock.nsecsElapsed() / 1e9;

    std::printf("%d camera photos of %d x %d (%d distinct)\n", n, bench::PHOTO_WIDTH,
                bench::PHOTO_HEIGHT, std::min(n, distinct));
    std::printf("first load_files: %.3f s (folder entries only, no photo bytes read; %s)\n", first,
                dropped ? "photos dropped from the file cache before"
                        : "the file cache could not be emptied");
    std::printf("load_files, warm, median of %d: %.3f s (goal < 0.300 s)\n", runs, listing);
    std::printf("cursor move, on the GUI thread, median of %d: %.4f s\n", moves,
                median(on_gui_thread));
    std::printf("cursor move until its preview (4000 x 3000 JPEG) is shown, median of %d: %.3f s\n",
                moves, median(until_shown));
    std::printf("%d moves at once until the last preview is shown: %.3f s\n", moves, burst);
    settings_store::set_program_dir_override(QString());
    return 0;
}
