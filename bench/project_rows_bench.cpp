// A project whose rows name folders that are not there: what opening it costs per row in
// the tabs (time and peak memory), for the photobook section's folder rows and photo lists
// and for the rename section's pending entries. Goal: under 2 KB per row, and the time and
// memory proportional to the file's bytes. "window" opens the photobook project through the
// main window's open command, as the user does (the file dialog answered by a timer), so
// that it counts what the window keeps besides the tabs. One process per size gives the
// cleanest peaks: the per-row figure is then (peak - peak of a tiny project) / rows.
//
//   QT_QPA_PLATFORM=offscreen build/bin/project_rows_bench [photobook|rename|window] [rows...]
//   (default: every section, 1000 10000 40000)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include <QFileDialog>

#include "app/main_window.h"
#include "photobook_tab/photobook_tab.h"
#include "project_store/project_file.h"
#include "project_store/project_limits.h"
#include "renamer/main_window.h"
#include "settings_store/settings.h"
#include "settings_store/settings_location.h"

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace {

long rss_kb() {
#ifdef __linux__
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                return line.mid(6).trimmed().split(' ').front().toLong();
            }
        }
    }
#endif
    return 0;
}

// Resets the peak so that each shape is measured on its own.
void reset_peak() {
#ifdef __linux__
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
#endif
}

QByteArray escaped(const QString& path) {
    return path.toUtf8().replace("\\", "\\\\").replace("\"", "\\\"");
}

// The photobook section: rows and photo lists of missing folders below an existing root.
QByteArray book_project(const QString& root, int rows) {
    const QByteArray r = escaped(root);
    QByteArray text = R"({"format": 1, "photobook": {"root": ")" + r + R"(", "rows": [)";
    for (int i = 0; i < rows; ++i) {
        text += (i ? "," : "") + QByteArray(R"({"folder": ")") + r + "/gone" +
                QByteArray::number(i) +
                R"(", "kind": 3, "minor": "x", "with_minor": true, "with_major": true,)"
                R"( "with_caption": true, "with_date": false, "use": true})";
    }
    text += R"(], "photos": {)";
    for (int i = 0; i < rows; ++i) {
        const QByteArray folder = r + "/gone" + QByteArray::number(i);
        text += (i ? "," : "") + QByteArray("\"") + folder + R"(": [[")" + folder +
                R"(/1.jpg", true, null]])";
    }
    return text + "}}}";
}

// The rename section: pending entries of photos in missing folders below an existing root.
QByteArray rename_project(const QString& root, int rows) {
    const QByteArray r = escaped(root);
    QByteArray text = R"({"format": 1, "rename": {"root_dir": ")" + r + R"(", "directory": ")" + r +
                      R"(", "pending": [)";
    for (int i = 0; i < rows; ++i) {
        text += (i ? "," : "") + QByteArray(R"({"path": ")") + r + "/gone" + QByteArray::number(i) +
                R"(/1.jpg", "stem": "n)" + QByteArray::number(i) + R"(", "move": ")" + r + "/to" +
                QByteArray::number(i) + R"("})";
    }
    return text + "]}}";
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir sandbox;
    settings_store::set_program_dir_override(sandbox.path());
    QList<int> counts;
    // A section named on the command line is measured alone, in a process of its own.
    QList<QByteArray> only;
    for (int i = 1; i < argc; ++i) {
        bool number = false;
        const int rows = QByteArray(argv[i]).toInt(&number);
        if (number) {
            counts << rows;
        } else {
            only << QByteArray(argv[i]);
        }
    }
    if (counts.isEmpty()) {
        counts = {1000, 10000, 40000};
    }
    const QString root = QDir(sandbox.path()).filePath(QStringLiteral("現場"));
    QDir().mkpath(root);
    settings_store::Settings settings;
    std::printf("%-9s %8s %9s %9s %11s %9s %s\n", "section", "rows", "file MB", "open s",
                "KB per row", "peak MB", "");
    for (const char* section : {"photobook", "rename", "window"}) {
        if (!only.isEmpty() && !only.contains(QByteArray(section))) {
            continue;
        }
        for (const int rows : counts) {
            const QByteArray text = qstrcmp(section, "rename") == 0 ? rename_project(root, rows)
                                                                    : book_project(root, rows);
            const QString path = QDir(sandbox.path()).filePath(QStringLiteral("p.qnvl"));
            QFile file(path);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(text);
            file.close();
            reset_peak();
            const long before = rss_kb();
            QElapsedTimer timer;
            timer.start();
            bool taken = false;
            QString refused;
            if (qstrcmp(section, "window") == 0) {
                app::MainWindow window;
                window.show();
                // Answers the file dialog as soon as it is up.
                QTimer answer;
                answer.setInterval(20);
                QObject::connect(&answer, &QTimer::timeout, [&path, &answer] {
                    for (QWidget* top : QApplication::topLevelWidgets()) {
                        if (auto* files = qobject_cast<QFileDialog*>(top);
                            files && files->isVisible()) {
                            answer.stop();
                            files->selectFile(path);
                            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
                        }
                    }
                });
                answer.start();
                window.open_project();
                taken = window.project_path().has_value();
                QElapsedTimer waited;
                waited.start();
                while (window.book_tab()->loading() && waited.elapsed() < 600000) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                }
                QCoreApplication::processEvents();
            } else {
                photobook_tab::PhotobookTab book(settings);
                renamer::MainWindow rename(settings);
                book.show();
                rename.show();
                const std::optional<nlohmann::ordered_json> data = project_store::load(path);
                if (!data || !project_store::content_refusal(*data).isEmpty()) {
                    refused = QStringLiteral("  (refused)");
                } else if (qstrcmp(section, "photobook") == 0) {
                    taken = book.from_state((*data)["photobook"]);
                    // Until the session has checked the rows against the disk.
                    QElapsedTimer waited;
                    waited.start();
                    while (book.loading() && waited.elapsed() < 600000) {
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                    }
                } else {
                    taken = rename.from_state((*data)["rename"]);
                }
                QCoreApplication::processEvents();
            }
            const double secs = double(timer.nsecsElapsed()) / 1e9;
            const long grown = rss_kb() - before;
            std::printf("%-9s %8d %9.1f %9.2f %11.2f %9.1f %s%s\n", section, rows,
                        double(text.size()) / 1e6, secs, double(grown) / rows,
                        double(rss_kb()) / 1024.0, taken ? "" : "  (not taken)",
                        qPrintable(refused));
            std::fflush(stdout);
        }
    }
    return 0;
}
